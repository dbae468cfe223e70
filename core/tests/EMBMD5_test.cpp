// MD5 digests: the RFC 1321 test suite, the digest layouts and the password digest with
// its code-page-936 byte form (expected digests computed with iconv and md5sum).
#include "core/EMBMD5.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(TMD5, Rfc1321TestSuite) {
    struct Row {
        const char* text;
        const char* digest;
    } rows[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Ref<TMD5> whole = MakeRef<TMD5>();
        whole->Update(QString::fromLatin1(row.text));
        EXPECT_EQ(whole->AsString(), QLatin1String(row.digest));
        EXPECT_EQ(whole->AsString(), QLatin1String(row.digest)) << "Final must not change the state";

        // The same bytes fed one at a time cross every block boundary.
        Ref<IMD5> bytewise = MakeRef<TMD5>();
        for (const char* p = row.text; *p; ++p)
            bytewise->Update(reinterpret_cast<const uint8_t*>(p), 1);
        EXPECT_EQ(bytewise->AsString(), QLatin1String(row.digest));
        EXPECT_EQ(MD5Str(QString::fromLatin1(row.text)), QString::fromLatin1(row.digest).toLower());
    }
}

TEST(TMD5, InitStartsOverAndUpdateContinues) {
    Ref<TMD5> md5 = MakeRef<TMD5>();
    md5->Update(u"message "_qs);
    md5->Final();
    md5->Update(u"digest"_qs);
    EXPECT_EQ(md5->AsString(), u"F96B697D7CB7938D525A2F31AAF161D0"_qs);
    md5->Init();
    EXPECT_EQ(md5->AsString(), u"D41D8CD98F00B204E9800998ECF8427E"_qs);
}

TEST(TMD5, AsGUIDWritesTheBytesInDigestOrder) {
    Ref<TMD5> md5 = MakeRef<TMD5>();
    md5->Update(u"abc"_qs);
    EXPECT_EQ(md5->AsGUID(), u"{90015098-3CD2-4FB0-D696-3F7D28E17F72}"_qs);
}

TEST(TMD5, UpdateOfTextTakesUtf8Bytes) {
    Ref<TMD5> md5 = MakeRef<TMD5>();
    md5->Update(u"密码"_qs); // E5 AF 86 E7 A0 81
    EXPECT_EQ(md5->AsString(), u"A8105204604A0B11E916F3879AAE3B0B"_qs);
}

TEST(MD5Str, DigestsEveryCodePage936ByteAndKeepsTheOldFormApart) {
    struct Row {
        const char* name;
        QString password;
        const char* digest;  // md5sum of `iconv -t CP936`
        const char* oldForm; // md5sum of its first size() bytes
    } rows[] = {
        {"two Chinese characters: C3 DC C2 EB", u"密码"_qs, "d2293e30f0c964c5f6242486aa8a483c",
         "b747dcfe260069dd028811f034f32753"},
        {"mixed: 61 62 63 C3 DC C2 EB", u"abc密码"_qs, "5eb5497cbbea787ddb1b446b1b013ce5",
         "a4c85b0796f8ce3b5564ec4171750658"},
        {"Chinese then digits: B9 DC C0 ED D4 B1 31 32 33", u"管理员123"_qs, "82319127b7564366893f75d2be6902ac",
         "8178134ede762c42e41a7b1695082e28"},
        {"outside the code page, one ? per code unit: 61 3F 3F", u"a\U0001F600"_qs,
         "dd59fecedd4c2bf8682c6cc05f051f53", "dd59fecedd4c2bf8682c6cc05f051f53"},
        {"ASCII: both forms agree", u"Secret"_qs, "1e6947ac7fb3a9529a9726eb692c8cc5", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MD5Str(row.password), QLatin1String(row.digest));
        EXPECT_EQ(MD5StrOldForm(row.password), QLatin1String(row.oldForm ? row.oldForm : row.digest));
    }
    // The old form let passwords that share their first character stand for each other.
    EXPECT_EQ(MD5StrOldForm(u"密X"_qs), MD5StrOldForm(u"密码"_qs));
    EXPECT_NE(MD5Str(u"密X"_qs), MD5Str(u"密码"_qs));
    EXPECT_NE(MD5Str(u"密钥"_qs), MD5Str(u"密码"_qs));
}
