#include "platform/db/Database.h"

namespace {

bool IsQuote(QChar c) {
    return c == u'\'' || c == u'"' || c == u'`';
}

bool EndsName(QChar c) {
    return c == u' ' || c == u',' || c == u';' || c == u')' || c == u'\r' || c == u'\n';
}

}  // namespace

ParamScan ScanParams(const QString& sql) {
    ParamScan scan;
    // Most statements hold no colon: they go to the driver as they are, without a copy.
    if (!sql.contains(u':')) {
        scan.text = sql;
        return scan;
    }
    const qsizetype n = sql.size();
    scan.text.reserve(n);
    // One state for all three quote characters: any of them ends what any of them began.
    bool inQuotes = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (IsQuote(c)) {
            inQuotes = !inQuotes;
            scan.text += c;
            ++i;
        } else if (c != u':' || inQuotes) {
            scan.text += c;
            ++i;
        } else if (i + 1 < n && sql[i + 1] == u':') {
            scan.text += u':';
            i += 2;
        } else {
            qsizetype j = i + 1;
            while (j < n) {
                const QChar d = sql[j];
                if (IsQuote(d)) {
                    inQuotes = !inQuotes;
                } else if (!inQuotes && EndsName(d)) {
                    break;
                }
                ++j;
            }
            QString name = sql.mid(i + 1, j - i - 1);
            if (!name.isEmpty() && IsQuote(name.front())) {
                name.remove(0, 1);
                if (!name.isEmpty() && IsQuote(name.back())) name.chop(1);
            }
            scan.names << name;
            scan.text += u'?';
            i = j;
        }
    }
    return scan;
}
