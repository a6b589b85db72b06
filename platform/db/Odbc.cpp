#include "platform/db/Odbc.h"

#include <vector>

namespace odbc {

Diagnostics Read(SQLSMALLINT handleType, SQLHANDLE handle) noexcept {
    Diagnostics d;
    if (handle == SQL_NULL_HANDLE) return d;
    try {
        QStringList texts;
        // A bound on the records guards against a driver that never says "no more".
        for (SQLSMALLINT record = 1; record <= 64; ++record) {
            SQLWCHAR state[6] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            // Length first, then the text in a buffer of that size.
            SQLRETURN r =
                SQLGetDiagRecW(handleType, handle, record, state, &native, nullptr, 0, &length);
            if (!Ok(r)) break;
            std::vector<SQLWCHAR> text(static_cast<size_t>(length) + 1, 0);
            r = SQLGetDiagRecW(handleType, handle, record, state, &native, text.data(),
                               static_cast<SQLSMALLINT>(text.size()), &length);
            if (!Ok(r)) break;
            if (record == 1) d.sqlState = FromWide(state, 5);
            const qsizetype n =
                std::min<qsizetype>(length, static_cast<qsizetype>(text.size()) - 1);
            texts << FromWide(text.data(), n).trimmed();
        }
        texts.removeAll(QString());
        d.message = texts.join(u'\n');
    } catch (...) {
        // Out of memory while reading the reason: the caller's fallback text stands in.
    }
    return d;
}

EDatabaseError Error(SQLSMALLINT handleType, SQLHANDLE handle, const QString& fallback) {
    Diagnostics d = Read(handleType, handle);
    return EDatabaseError(d.message.isEmpty() ? fallback : std::move(d.message),
                          std::move(d.sqlState));
}

namespace {

locale_t Utf8Locale() noexcept {
    // Made once and kept for the life of the process; every libc has C.UTF-8 built in.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return utf8;
}

}  // namespace

Utf8ThreadLocale::Utf8ThreadLocale() noexcept {
    if (locale_t utf8 = Utf8Locale()) previous_ = uselocale(utf8);
}

Utf8ThreadLocale::~Utf8ThreadLocale() {
    if (previous_) uselocale(previous_);
}

}  // namespace odbc
