// The Windows-1252 codec between the engine's bytes and Qt's strings.
#include "widgets/codec.h"

#include <QTest>

using namespace widgets;

class TestCodec : public QObject {
    Q_OBJECT
private slots:
    void roundTripOfEveryDefinedByte() {
        const std::string undefined = "\x81\x8D\x8F\x90\x9D";
        std::string all;
        for (int b = 0; b < 256; ++b)
            if (undefined.find(char(b)) == std::string::npos) all += char(b);
        QCOMPARE(all.size(), size_t(251));
        QString text = fromCp1252(all);
        QCOMPARE(text.size(), qsizetype(251));
        QVERIFY(canEncode(text));
        QCOMPARE(toCp1252(text), all);
    }

    void knownCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x80");
        QTest::newRow("umlauts") << QStringLiteral("ÄÖÜäöüß") << QByteArray("\xC4\xD6\xDC\xE4\xF6\xFC\xDF");
        QTest::newRow("quotes") << QStringLiteral("„…“") << QByteArray("\x84\x85\x93");
        QTest::newRow("s caron, Y umlaut") << QStringLiteral("šŸ") << QByteArray("\x9A\x9F");
    }
    void knownCharacters() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(fromCp1252(bytes.toStdString()), text);
        QCOMPARE(QByteArray::fromStdString(toCp1252(text)), bytes);
    }

    void refusesWhatHasNoByte() {
        QVERIFY(canEncode(QChar(0x20AC)));     // €
        QVERIFY(!canEncode(QChar(0x03A9)));    // Ω
        QVERIFY(!canEncode(QChar(0x0081)));    // an undefined byte's control
        QVERIFY(!canEncode(QStringLiteral("Müller Ω")));
        QCOMPARE(toCp1252(QStringLiteral("aΩb")), std::string("a?b"));
        // A character outside the basic plane is one '?', not two.
        QCOMPARE(toCp1252(QStringLiteral("a😀b")), std::string("a?b"));
    }

    void messageTextTakesUtf8OrCp1252() {
        QCOMPARE(messageText("Datei \xFC" "bersprungen"), QStringLiteral("Datei übersprungen"));
        QCOMPARE(messageText("nach /home/j\xC3\xBCrgen/adr.ini"), QStringLiteral("nach /home/jürgen/adr.ini"));
    }
};

QTEST_GUILESS_MAIN(TestCodec)
#include "test_codec.moc"
