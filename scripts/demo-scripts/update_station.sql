-- Keldrow demo: update script, the same for every database kind, written to run on SQLite.
-- Each block runs only on a database whose schema version is below its number.
-- History:
--   4  sensor scaling columns and the version table
--   5  reception-quality table
--   6  site coefficients

-- VERSION=4
ALTER TABLE VQ_SITESENSORS ADD COLUMN SCALE FLOAT;
ALTER TABLE VQ_SITESENSORS ADD COLUMN OFFSET_VALUE FLOAT;
ALTER TABLE VQ_SITESENSORS ADD COLUMN DECIMALS INT;
CREATE TABLE VQ_VER ( VERSION INT );
INSERT INTO VQ_VER VALUES ( 4 );

-- VERSION=5
CREATE TABLE VQ_RTUQC
( SITEID INT NOT NULL,
  RECEIVED VARCHAR(19),
  GOOD INT,
  BAD INT );
INSERT INTO VQ_VER VALUES ( 5 );

-- VERSION=6
ALTER TABLE VQ_SITES ADD COLUMN COEFF_A FLOAT;
ALTER TABLE VQ_SITESENSORS ADD COLUMN COEFF_B FLOAT;
INSERT INTO VQ_VER VALUES ( 6 );
