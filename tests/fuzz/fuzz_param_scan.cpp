// The colon scan of a statement text: invariants of its result, and a reference of its rules.

#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "platform/db/Database.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool IsQuote(QChar c) {
    return c == u'\'' || c == u'"' || c == u'`';
}

// Written from the rules alone, as one pass that decides per character what it emits.
ParamScan ReferenceScan(QStringView sql) {
    ParamScan out;
    bool quoted = false;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        if (c != u':' || quoted) {
            if (IsQuote(c)) quoted = !quoted;
            out.text += c;
            ++i;
            continue;
        }
        if (sql.mid(i).startsWith(u"::")) {
            out.text += u':';
            i += 2;
            continue;
        }
        const qsizetype start = ++i;
        for (; i < sql.size(); ++i) {
            const QChar d = sql[i];
            if (!quoted && QStringView(u" ,;)\r\n").contains(d)) break;
            if (IsQuote(d)) quoted = !quoted;
        }
        QStringView name = sql.mid(start, i - start);
        if (!name.isEmpty() && IsQuote(name.front())) {
            name = name.mid(1);
            if (!name.isEmpty() && IsQuote(name.back())) name.chop(1);
        }
        out.names << name.toString();
        out.text += u'?';
    }
    return out;
}

void Check(const QString& sql) {
    const ParamScan scan = ScanParams(sql);

    if (!sql.contains(u':')) {
        FUZZ_CHECK(scan.text == sql);
        FUZZ_CHECK(scan.names.isEmpty());
    }
    // Each replacement and each doubled colon only ever shortens the text.
    FUZZ_CHECK(scan.text.size() <= sql.size());
    FUZZ_CHECK(scan.names.size() <= sql.count(u':'));
    // A "?" of the input survives unless it stood in a name; each parameter adds one.
    qsizetype inNames = 0;
    for (const QString& name : scan.names) inNames += name.count(u'?');
    FUZZ_CHECK(scan.text.count(u'?') == sql.count(u'?') - inNames + scan.names.size());

    const ParamScan want = ReferenceScan(sql);
    FUZZ_CHECK(scan.text == want.text);
    FUZZ_CHECK(scan.names == want.names);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ForEachDecoding(data, size, Check);
    return 0;
}
