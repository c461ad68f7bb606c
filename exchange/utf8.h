// Whether bytes are valid UTF-8: the test that tells a UTF-8 file from a
// Windows-1252 one (a German Windows-1252 text is almost never valid UTF-8).
#pragma once

#include <QByteArrayView>

namespace exchange {

// Shortest forms only, no surrogates, nothing beyond U+10FFFF. A sequence
// cut off at the very end counts as valid (a sample of a longer file).
inline bool isValidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n) return true;
            const unsigned char d = p[i + k];
            if (d < (k == 1 ? low : 0x80) || d > (k == 1 ? high : 0xBF)) return false;
        }
        i += more + 1;
    }
    return true;
}

} // namespace exchange
