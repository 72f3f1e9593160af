// SPDX-License-Identifier: MIT
// Qt Test for the MD5 digest unit: known vectors, block boundaries, bit count and wiping.
#include "digest/md5.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#endif

using namespace morvelt;

namespace {

std::string_view viewOf(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

QByteArray qtHexOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

QByteArray hexOf(const Digest& digest)
{
    return QByteArray::fromStdString(DigestToHex(digest));
}

// Text whose bytes vary with the position, so misplaced bytes change the digest.
QByteArray patternText(int length)
{
    QByteArray text(length, '\0');
    // Byte i is (i * 131 + 7) mod 256, so bytes 0, 1, 2 are 7, 138, 13; because 131 is odd, any
    // 256 bytes in a row are all different.
    for (int i = 0; i < length; ++i)
        text[i] = char((i * 131 + 7) & 0xff);
    return text;
}

} // namespace

// Each _data slot fills a table whose rows the test slot of the same name runs one by one.
class TestDigest : public QObject {
    Q_OBJECT

private slots:
    void rfcSuite_data();
    void rfcSuite();
    void blockBoundaries_data();
    void blockBoundaries();
    void zeroBytes_data();
    void zeroBytes();
    void randomPiecesMatchQt();
    void initResetsDirtyContext();
    void countCarriesIntoHighWord_data();
    void countCarriesIntoHighWord();
    void countHighWordFromLargeLength();
    void finalWipesContext_data();
    void finalWipesContext();
    void hexIsLowercase_data();
    void hexIsLowercase();
};

// Fixed pairs of text and lowercase hex digest, from the empty text to 80 bytes, which is more
// than one 64-byte block.
void TestDigest::rfcSuite_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("empty") << QByteArray("") << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("message digest")
        << QByteArray("message digest") << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
    QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                              << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
    QTest::newRow("alphanumeric") << QByteArray(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
                                  << QByteArray("d174ab98d277d9f5a5611c2c9f419d9f");
    QTest::newRow("eight times 1234567890")
        << QByteArray("1234567890123456789012345678901234567890"
                      "1234567890123456789012345678901234567890")
        << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
}

void TestDigest::rfcSuite()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, hex);
    // Goes through the one-call DigestOfText path and the hex conversion together.
    QCOMPARE(hexOf(DigestOfText(viewOf(text))), hex);
}

void TestDigest::blockBoundaries_data()
{
    QTest::addColumn<int>("length");
    // 55 bytes plus the padding byte and the 8-byte length fill one block exactly (55 + 1 + 8 =
    // 64), so 56 needs a second block; 63, 64 and 65 sit around the block edge, and 119 and 120
    // repeat the padding edge for two blocks (119 + 1 + 8 = 128).
    for (int length : {55, 56, 63, 64, 65, 119, 120}) {
        QTest::addRow("%d bytes", length) << length;
    }
}

// Lengths around the padding and block edges, fed at once and byte by byte.
void TestDigest::blockBoundaries()
{
    QFETCH(int, length);
    const QByteArray text = patternText(length);
    const QByteArray expected = qtHexOf(text);

    QCOMPARE(hexOf(DigestOfText(viewOf(text))), expected);

    // One byte per call means every block is built up in the context's buffer rather than taken
    // straight from the input.
    DigestContext ctx;
    DigestInit(ctx);
    for (char c : text) {
        const auto byte = std::uint8_t(c);
        DigestUpdate(ctx, &byte, 1);
    }
    QCOMPARE(hexOf(DigestFinal(ctx)), expected);
}

void TestDigest::zeroBytes_data()
{
    QTest::addColumn<QByteArray>("text");
    // The lengths are given explicitly, so the zero bytes stay in the QByteArray instead of ending
    // the text.
    QTest::newRow("single zero") << QByteArray(1, '\0');
    QTest::newRow("inside") << QByteArray("snake\0food", 10);
    QTest::newRow("leading") << QByteArray("\0score", 6);
    QTest::newRow("trailing") << QByteArray("score\0\0", 7);
}

void TestDigest::zeroBytes()
{
    QFETCH(QByteArray, text);
    QCOMPARE(hexOf(DigestOfText(viewOf(text))), qtHexOf(text));
}

// Random texts split at random points, including empty pieces and pieces
// that span several blocks.
void TestDigest::randomPiecesMatchQt()
{
    // A fixed seed makes each round repeatable, so the round and length in a failure message lead
    // back to the same text.
    std::mt19937 rng(20240611u);
    for (int round = 0; round < 300; ++round) {
        const int length = int(rng() % 4097);
        QByteArray text(length, '\0');
        for (char& c : text)
            c = char(rng() & 0xff);

        DigestContext ctx;
        DigestInit(ctx);
        int pos = 0;
        while (pos < length) {
            const std::uint32_t left = std::uint32_t(length - pos);
            // Half the time a piece is at most 70 bytes, just over one block; otherwise it can be
            // all that is left. The modulo allows 0, so some calls are empty: with 5 bytes left
            // the piece is 0 to 5.
            const std::uint32_t cap = (rng() & 1) ? 70 : left;
            const std::uint32_t piece = rng() % (std::min(cap, left) + 1);
            DigestUpdate(ctx, reinterpret_cast<const std::uint8_t*>(text.constData()) + pos, piece);
            pos += int(piece);
        }
        const QByteArray ours = hexOf(DigestFinal(ctx));
        if (ours != qtHexOf(text)) {
            QFAIL(qPrintable(
                QStringLiteral("round %1, length %2: %3 != %4")
                    .arg(round)
                    .arg(length)
                    .arg(QString::fromLatin1(ours), QString::fromLatin1(qtHexOf(text)))));
        }
    }
}

void TestDigest::initResetsDirtyContext()
{
    DigestContext ctx;
    // Every byte becomes 0xab, so the checks below pass only if DigestInit writes the counts and
    // the buffer itself.
    std::memset(&ctx, 0xab, sizeof ctx);
    DigestInit(ctx);
    QCOMPARE(ctx.count[0], 0u);
    QCOMPARE(ctx.count[1], 0u);
    for (std::uint8_t byte : ctx.buffer)
        QCOMPARE(byte, std::uint8_t(0));

    DigestUpdate(ctx, std::string_view("abc"));
    QCOMPARE(hexOf(DigestFinal(ctx)), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
}

void TestDigest::countCarriesIntoHighWord_data()
{
    QTest::addColumn<quint32>("low");
    QTest::addColumn<quint32>("high");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<quint32>("newLow");
    QTest::addColumn<quint32>("newHigh");
    // Each update adds length * 8 to the low word and carries into the high word: 0xfffffff8 + 8
    // gives low 0 and high 1, and 0xfffffe00 + 800 (0x320) gives low 0x120 with the high word
    // going from 2 to 3.
    QTest::newRow("wraps to zero") << 0xfffffff8u << 0u << 1u << 0u << 1u;
    QTest::newRow("wraps past zero") << 0xfffffff0u << 5u << 3u << 8u << 6u;
    QTest::newRow("across a block") << 0xfffffe00u << 2u << 100u << 0x120u << 3u;
    QTest::newRow("just below wrap") << 0xfffffff0u << 0u << 1u << 0xfffffff8u << 0u;
    QTest::newRow("whole count wraps") << 0xfffffff8u << 0xffffffffu << 1u << 0u << 0u;
}

void TestDigest::countCarriesIntoHighWord()
{
    QFETCH(quint32, low);
    QFETCH(quint32, high);
    QFETCH(quint32, length);
    QFETCH(quint32, newLow);
    QFETCH(quint32, newHigh);

    DigestContext ctx;
    DigestInit(ctx);
    ctx.count[0] = low;
    ctx.count[1] = high;
    // The text is exactly length bytes long, so the pointer covers every byte the update reads.
    const QByteArray text = patternText(int(length));
    DigestUpdate(ctx, reinterpret_cast<const std::uint8_t*>(text.constData()), length);
    QCOMPARE(ctx.count[0], newLow);
    QCOMPARE(ctx.count[1], newHigh);
}

// 2^29 bytes are 2^32 bits: the low word stays zero and only the bits shifted
// out of the length reach the high word. A read-only anonymous mapping supplies
// the zero bytes without committing memory.
void TestDigest::countHighWordFromLargeLength()
{
#ifdef Q_OS_UNIX
    constexpr std::size_t mappedLength = std::size_t(1) << 29;
    void* map =
        mmap(nullptr, mappedLength, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // Skipped rather than failed, since the address space may be limited where the test runs.
    if (map == MAP_FAILED)
        QSKIP("cannot map 512 MiB of address space");
    const auto* bytes = static_cast<const std::uint8_t*>(map);

    DigestContext ctx;
    DigestInit(ctx);
    // 2^29 fits in 32 bits, so the cast keeps the whole length.
    DigestUpdate(ctx, bytes, std::uint32_t(mappedLength));
    // The counts are read before DigestFinal, which zeroes them, as finalWipesContext checks.
    const quint32 low = ctx.count[0];
    const quint32 high = ctx.count[1];
    const QByteArray ours = hexOf(DigestFinal(ctx));

    QCryptographicHash qt(QCryptographicHash::Md5);
    // Qt hashes the same zero-filled mapping to give the expected digest.
    qt.addData(QByteArrayView(reinterpret_cast<const char*>(bytes), qsizetype(mappedLength)));
    const QByteArray expected = qt.result().toHex();
    // Unmapped before the comparisons because a failing QCOMPARE returns from the function at
    // once.
    munmap(map, mappedLength);

    QCOMPARE(low, 0u);
    QCOMPARE(high, 1u);
    QCOMPARE(ours, expected);
#else
    QSKIP("needs an anonymous memory mapping");
#endif
}

void TestDigest::finalWipesContext_data()
{
    // 0 bytes, 30 (a partial block), 60 (past 55, so the padding spills into a second block) and
    // 200 (three full blocks and 8 bytes).
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << 0;
    QTest::newRow("partial block") << 30;
    QTest::newRow("past padding edge") << 60;
    QTest::newRow("several blocks") << 200;
}

void TestDigest::finalWipesContext()
{
    QFETCH(int, length);
    DigestContext ctx;
    DigestInit(ctx);
    // The temporary from patternText lives until the end of this statement, so the view stays
    // valid for the whole update.
    DigestUpdate(ctx, viewOf(patternText(length)));
    // The digest is dropped; only the state left behind in the context matters here.
    DigestFinal(ctx);

    for (std::uint32_t word : ctx.state)
        QCOMPARE(word, 0u);
    QCOMPARE(ctx.count[0], 0u);
    QCOMPARE(ctx.count[1], 0u);
    for (std::uint8_t byte : ctx.buffer)
        QCOMPARE(byte, std::uint8_t(0));
}

void TestDigest::hexIsLowercase_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("hex");
    // The bytes are copied straight into the Digest, so only DigestToHex is tested, not the
    // hashing.
    QTest::newRow("all zero") << QByteArray(16, '\0') << QByteArray(32, '0');
    QTest::newRow("all ff") << QByteArray(16, '\xff') << QByteArray(32, 'f');
    QTest::newRow("every nibble") << QByteArray::fromHex("0123456789abcdeffedcba9876543210")
                                  << QByteArray("0123456789abcdeffedcba9876543210");
    QTest::newRow("letters only") << QByteArray::fromHex("abcdefabcdefabcdefabcdefabcdefab")
                                  << QByteArray("abcdefabcdefabcdefabcdefabcdefab");
    // Each byte has different high and low nibbles, so printing them in the wrong order changes
    // the text.
    QTest::newRow("nibble order") << QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0")
                                  << QByteArray("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
}

void TestDigest::hexIsLowercase()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, hex);
    Digest digest;
    std::memcpy(digest.data(), bytes.constData(), digest.size());
    QCOMPARE(hexOf(digest), hex);
}

// Runs the tests without an application object, since nothing here needs one.
QTEST_APPLESS_MAIN(TestDigest)
#include "tst_digest.moc"
