// TGUID text form and parsing.
#include "core/Exception.h"
#include "core/Guid.h"

#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <unordered_set>

#include <sys/wait.h>
#include <unistd.h>

using namespace kv;

// Pins down how TGUID reads and writes its text, refuses malformed input, draws random values and
// hashes. Most parsing tests go through ParsedBothWays, which compares the UTF-16 and the UTF-8
// parser before it hands back one result, so a check of the value also checks that both agree. The
// remaining tests call CreateRandomGUID, once across a fork, and qHash.
TEST(TGUID, TextRoundTripIsUpperCase) {
    constexpr TGUID g = TGUID::FromLiteral("{fe1eac36-498f-4f8c-bf06-47a5d6746e51}");
    EXPECT_EQ(g.ToString(), QStringLiteral("{FE1EAC36-498F-4F8C-BF06-47A5D6746E51}"));
    EXPECT_EQ(TGUID::Parse(g.ToString()), g);
    EXPECT_EQ(TGUID::Parse(u"{fe1eac36-498f-4f8c-bf06-47a5d6746e51}"), g);
    EXPECT_EQ(TGUID::FromUuid(g.ToUuid()), g);
    EXPECT_EQ(GUID_NULL.ToString(), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
}

namespace {

// The text as UTF-16 and as UTF-8 bytes: both forms read alike.
std::optional<TGUID> ParsedBothWays(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::optional<TGUID> wide = TGUID::TryParse(text);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns one.
    EXPECT_EQ(TGUID::TryParse(utf8.constData(), utf8.size()), wide) << text.toStdString();
    return wide;
}

} // namespace

TEST(TGUID, BothTextFormsReadTheSameGuid) {
    constexpr TGUID g = TGUID::FromLiteral("{FE1EAC36-498F-4F8C-BF06-47A5D6746E51}");
    for (const char16_t* text :
         {u"{FE1EAC36-498F-4F8C-BF06-47A5D6746E51}", u"{fe1eac36-498f-4f8c-bf06-47a5d6746e51}",
          u"{Fe1EaC36-498f-4F8c-bF06-47a5D6746E51}"})
        EXPECT_EQ(ParsedBothWays(QString::fromUtf16(text)), g);
    EXPECT_EQ(ParsedBothWays(u"{00000000-0000-0000-0000-000000000000}"_qs), GUID_NULL);
    EXPECT_EQ(ParsedBothWays(u"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"_qs)->D4[7], 0xFF);
}

TEST(TGUID, MalformedTextIsRefused) {
    QList<QString> bad = {
        u""_qs, u"FE1EAC36-498F-4F8C-BF06-47A5D6746E51"_qs, u"{FE1EAC36-498F-4F8C-BF06-47A5D6746E5}"_qs,
        u"{FE1EAC36-498F-4F8C-BF06-47A5D6746E5G}"_qs, u"{FE1EAC36+498F-4F8C-BF06-47A5D6746E51}"_qs,
        u" {FE1EAC36-498F-4F8C-BF06-47A5D6746E51}"_qs, u"{FE1EAC36-498F-4F8C-BF06-47A5D6746E51} "_qs,
        // Beyond ASCII: 38 characters (39 bytes), 38 bytes (37 characters),
        // full-width digits.
        u"{FE1EAC36-498F-4F8C-BF06-47A5D6746E5\u00e9}"_qs, u"{FE1EAC36-498F-4F8C-BF06-47A5D6746E\u00e9}"_qs,
        u"{\uff26E1EAC36-498F-4F8C-BF06-47A5D6746E51}"_qs};
    // Every single character out of place.
    const QString good = u"{FE1EAC36-498F-4F8C-BF06-47A5D6746E51}"_qs;
    // Replaces one position at a time. The condition skips a replacement equal to what is there,
    // such as '-' at index 9, because that text would still be valid and must not be among the bad
    // ones.
    for (int i = 0; i < good.size(); ++i)
        for (const char16_t wrong : {u'x', u'-', u'{', u'\u00c6'})
            if (good[i] != wrong) bad << QString(good).replace(i, 1, QChar(wrong));
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        // The same refusal shows as an empty optional from TryParse and as an Exception from
        // Parse.
        EXPECT_FALSE(ParsedBothWays(text).has_value());
        EXPECT_THROW(TGUID::Parse(text), Exception);
    }
}

TEST(TGUID, RandomGuidsAreVersion4AndDistinct) {
    std::unordered_set<TGUID> seen;
    for (int i = 0; i < 1000; ++i) {
        TGUID g = CreateRandomGUID();
        // The version is the top hex digit of D3: 0x4ABC >> 12 gives 4.
        EXPECT_EQ(g.D3 >> 12, 4);
        EXPECT_TRUE(seen.insert(g).second);
    }
}

TEST(TGUID, AForkedChildMakesGuidsOfItsOwn) {
    CreateRandomGUID(); // the parent holds random bytes that a child must not reuse
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const TGUID g = CreateRandomGUID();
        _exit(write(fds[1], &g, sizeof g) == ssize_t(sizeof g) ? 0 : 1);
    }
    // Drawn after the fork, so parent and child both start from the state held at that moment. If
    // the child went on with its copy of the buffered bytes, both would make the same GUID.
    const TGUID mine = CreateRandomGUID();
    TGUID theirs;
    EXPECT_EQ(read(fds[0], &theirs, sizeof theirs), ssize_t(sizeof theirs));
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirs.D3 >> 12, 4);
}

TEST(TGUID, HashSpreadsGuidsThatDifferOnlyInTheirLastBytes) {
    // Tables that keep only the low bits of a hash (QHash) must still tell such GUIDs apart.
    QSet<size_t> low;
    // The texts end in 000000000000 to 000000000FFF. An even spread of 4096 values over 65536
    // slots leaves about 3970 distinct ones, so 3500 allows for chance but not for a hash that
    // crowds them.
    for (int i = 0; i < 4096; ++i)
        low.insert(qHash(TGUID::Parse(QString::asprintf("{00000003-0000-4000-8000-%012X}", i))) & 0xFFFF);
    EXPECT_GT(low.size(), 3500);
}
