// A program that only carries a version resource (or none) for the reader to read.
int main() {
    return 0;
}
