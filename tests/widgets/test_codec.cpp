// The Windows-1252 codec between the engine's bytes and Qt's strings.
#include "widgets/codec.h"

#include <QTest>

using namespace widgets;

class TestCodec : public QObject {
    Q_OBJECT
private slots:
    // Builds every byte value except the ones listed in undefined, decodes them and encodes them
    // back. This only holds if each defined byte maps to exactly one character that canEncode
    // accepts and that encodes back to the same byte.
    void roundTripOfEveryDefinedByte()
    {
        // Windows-1252 assigns no character to these five byte values, so the round trip is
        // asserted only over the remaining ones.
        const std::string undefined = "\x81\x8D\x8F\x90\x9D";
        std::string all;
        for (int b = 0; b < 256; ++b)
            if (undefined.find(char(b)) == std::string::npos) all += char(b);
        // 256 byte values minus the 5 excluded leaves 251. This check guards the filter itself
        // before the codec is tested.
        QCOMPARE(all.size(), size_t(251));
        QString text = fromCp1252(all);
        // One character per byte: no defined byte may decode to a surrogate pair or to nothing.
        QCOMPARE(text.size(), qsizetype(251));
        QVERIFY(canEncode(text));
        QCOMPARE(toCp1252(text), all);
    }

    // Each row is checked in both directions by knownCharacters, so every pair must be an exact
    // mapping and not only a decoding.
    void knownCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x80");
        QTest::newRow("umlauts") << QStringLiteral("ÄÖÜäöüß") << QByteArray("\xC4\xD6\xDC\xE4\xF6\xFC\xDF");
        QTest::newRow("quotes") << QStringLiteral("„…“") << QByteArray("\x84\x85\x93");
        QTest::newRow("s caron, Y umlaut") << QStringLiteral("šŸ") << QByteArray("\x9A\x9F");
    }
    void knownCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(fromCp1252(bytes.toStdString()), text);
        QCOMPARE(QByteArray::fromStdString(toCp1252(text)), bytes);
    }

    // Refusal is decided per character by the table. toCp1252 still encodes text that canEncode
    // refuses, writing '?' for each character it cannot map.
    void refusesWhatHasNoByte()
    {
        QVERIFY(canEncode(QChar(0x20AC)));  // €
        QVERIFY(!canEncode(QChar(0x03A9))); // Ω
        // Although this code is below 0x100, it is still refused, because the byte with that
        // number is undefined in the table.
        QVERIFY(!canEncode(QChar(0x0081))); // an undefined byte's control
        // A single refused character makes the whole string refused, even when the rest is
        // encodable.
        QVERIFY(!canEncode(QStringLiteral("Müller Ω")));
        QCOMPARE(toCp1252(QStringLiteral("aΩb")), std::string("a?b"));
        // A character outside the basic plane is one '?', not two.
        QCOMPARE(toCp1252(QStringLiteral("a😀b")), std::string("a?b"));
    }

    // What a one-line box makes of characters the table cannot hold.
    void nearestForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fitted");
        QTest::addColumn<QStringList>("replacements");
        // Replacements are listed once per distinct character, in order of first occurrence.
        // Characters that already have a byte, like ó here, are neither changed nor listed.
        QTest::newRow("Polish, from the table and the decomposition")
            << QStringLiteral("Łódź") << QStringLiteral("Lódz") << QStringList{"Ł→L", "ź→z"};
        QTest::newRow("Hungarian long umlauts keep their dots")
            << QStringLiteral("Őrség, Győr, Műzeum") << QStringLiteral("Örség, Györ, Müzeum")
            << QStringList{"Ő→Ö", "ő→ö", "ű→ü"};
        // Both ł characters become l, yet "ł→l" appears only once in the list.
        QTest::newRow("letters with marks") << QStringLiteral("čaśćęą łł") << QStringLiteral("cascea ll")
                                            << QStringList{"č→c", "ś→s", "ć→c", "ę→e", "ą→a", "ł→l"};
        // ễ carries two marks; ê has a byte, so only the second mark is dropped.
        QTest::newRow("of two marks the one that has a byte")
            << QStringLiteral("Nguyễn ǘ") << QStringLiteral("Nguyên ü") << QStringList{"ễ→ê", "ǘ→ü"};
        QTest::newRow("Windows-1252 letters and signs stay")
            << QStringLiteral("Žižek „Müller“ ‘a’ – — … € ß") << QStringLiteral("Žižek „Müller“ ‘a’ – — … € ß")
            << QStringList{};
        QTest::newRow("hyphens, minus and primes")
            << QStringLiteral("A‐B‑C‒D −5 12″ 3′") << QStringLiteral("A-B-C-D -5 12\" 3'")
            << QStringList{"‐→-", "‑→-", "‒→-", "−→-", "″→\"", "′→'"};
        QTest::newRow("compatibility forms")
            << QStringLiteral("Ｂüro ﬁx ⅓") << QStringLiteral("Büro fix 1/3") << QStringList{"Ｂ→B", "ﬁ→fi", "⅓→1/3"};
        // Composing a base letter with its mark is not counted as a replacement.
        QTest::newRow("a letter written as base and mark")
            << QStringLiteral("Jose\u0301") << QStringLiteral("José") << QStringList{};
        // Both kinds of special space share one note; the tab gets a note of its own.
        QTest::newRow("special spaces and tabs become blanks")
            << QStringLiteral("1\u202F000\u2009m\tx") << QStringLiteral("1 000 m x")
            << QStringList{"Sonderleerzeichen→Leerzeichen", "Tabulator→Leerzeichen"};
        // Each run of line breaks (CR LF pairs and blank lines included) becomes one blank. Breaks
        // at the start or end are dropped entirely, yet they are still reported.
        QTest::newRow("lines joined by blanks, none at the ends")
            << QStringLiteral("\r\nMusterweg 5\r\n\r\n12345 Ort\n") << QStringLiteral("Musterweg 5 12345 Ort")
            << QStringList{"Zeilenumbruch→Leerzeichen"};
        // Zero-width characters are removed without any replacement note.
        QTest::newRow("invisible format characters left out")
            << QStringLiteral("ab\u200Bc\uFEFF") << QStringLiteral("abc") << QStringList{};
    }
    void nearestForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, fitted);
        QFETCH(QStringList, replacements);
        const Fitted f = fitToCp1252(text);
        QVERIFY(f.complete);
        QCOMPARE(f.text, fitted);
        QVERIFY(canEncode(f.text));
        QCOMPARE(f.replacements, replacements);
    }

    // A single character with no nearest form sets complete to false. A mark at the very start has
    // no letter to combine with.
    void withoutAFormNothingFits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Greek") << QStringLiteral("Ωmega");
        QTest::newRow("emoji") << QStringLiteral("a😀");
        QTest::newRow("control character") << QStringLiteral("a\x01b");
        QTest::newRow("mark without a letter") << QStringLiteral("\u0301a");
        QTest::newRow("undefined byte's control") << QStringLiteral("a\u0081");
    }
    void withoutAFormNothingFits()
    {
        QFETCH(QString, text);
        QVERIFY(!fitToCp1252(text).complete);
    }

    // The optional int is a cursor position carried through the fitting. Before the ligature it
    // stays at 1. After it, 2 becomes 3 because ﬁ grows to two characters. After the two-character
    // CR LF, 3 becomes 2 because the break shrinks to one blank.
    void cursorMovesAlong()
    {
        // a|ﬁ  aﬁ|b  a\n|b  (positions before and after what changed size)
        int before = 1, after = 2, afterBreak = 3;
        QCOMPARE(fitToCp1252(QStringLiteral("aﬁb"), &before).text, QStringLiteral("afib"));
        QCOMPARE(before, 1);
        fitToCp1252(QStringLiteral("aﬁb"), &after);
        QCOMPARE(after, 3);
        QCOMPARE(fitToCp1252(QStringLiteral("a\r\nb"), &afterBreak).text, QStringLiteral("a b"));
        QCOMPARE(afterBreak, 2);
        // replacementNote puts a fixed prefix before the entries, joined by ", ".
        QCOMPARE(replacementNote({"Ł→L", "ź→z"}), QStringLiteral("Zeichen ersetzt: Ł→L, ź→z"));
    }

    // Valid UTF-8 is decoded as UTF-8, and anything else is decoded as Windows-1252. The literal
    // is split because "\xFCbe..." would otherwise be read as one long hex escape.
    void messageTextTakesUtf8OrCp1252()
    {
        QCOMPARE(messageText("Datei \xFC"
                             "bersprungen"),
                 QStringLiteral("Datei übersprungen"));
        QCOMPARE(messageText("nach /home/j\xC3\xBCrgen/adr.ini"), QStringLiteral("nach /home/jürgen/adr.ini"));
    }
};

// A GUI-less main is enough here, since the codec uses no widgets.
QTEST_GUILESS_MAIN(TestCodec)
#include "test_codec.moc"
