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
    // The digests of passwords of code page 936 characters are those books store: each was
    // computed as md5sum of `iconv -t CP936` before characters outside it had bytes of their own.
    struct Row {
        const char* name;
        QString password;
        const char* digest;  // md5sum of `iconv -t CP936`, GB18030 for characters outside it
        const char* oldForm; // of its first size() bytes of `iconv -t CP936`, ? for the others; null: the digest
    } rows[] = {
        {"empty", QString(), "d41d8cd98f00b204e9800998ecf8427e", nullptr},
        {"two Chinese characters: C3 DC C2 EB", u"密码"_qs, "d2293e30f0c964c5f6242486aa8a483c",
         "b747dcfe260069dd028811f034f32753"},
        {"mixed: 61 62 63 C3 DC C2 EB", u"abc密码"_qs, "5eb5497cbbea787ddb1b446b1b013ce5",
         "a4c85b0796f8ce3b5564ec4171750658"},
        {"Chinese then digits: B9 DC C0 ED D4 B1 31 32 33", u"管理员123"_qs, "82319127b7564366893f75d2be6902ac",
         "8178134ede762c42e41a7b1695082e28"},
        {"Chinese then digits: ... 32 30 32 36", u"管理员2026"_qs, "34e10bc293ddc09c37a460a70df0bbdc",
         "e00ce969ee8138dcc248f4f4d5ae1921"},
        {"the euro sign keeps code page 936's 80: 80 35", u"€5"_qs, "af57cbcadf1213a6066c6c4e24ea70f9", nullptr},
        {"ASCII: both forms agree", u"Secret"_qs, "1e6947ac7fb3a9529a9726eb692c8cc5", nullptr},
        {"ASCII with a quote and a blank", u"Pa'ss word"_qs, "297f77aa13d6a0362c4151b0d3889c31", nullptr},
        {"question marks", u"????"_qs, "e94f0bfab8c987a7437ba4e1697c1cc0", nullptr},
        // Outside code page 936: the old form has one ? per code unit, the digest GB18030 bytes.
        {"outside the code page: 61 94 39 FC 36", u"a\U0001F600"_qs, "bbbb10adb664f985c36d0a46184e79a8",
         "dd59fecedd4c2bf8682c6cc05f051f53"},
        {"two faces: 94 39 FC 36 twice", u"\U0001F600\U0001F600"_qs, "729032d34d1068899957bbfb306b72e4",
         "e94f0bfab8c987a7437ba4e1697c1cc0"},
        {"two other faces: 95 30 85 32 twice", u"\U0001F642\U0001F642"_qs, "3664a2d45d000f06c916f57cb1796aa7",
         "e94f0bfab8c987a7437ba4e1697c1cc0"},
        {"Thai letters: 81 32 CE 39 ...", u"กขคง"_qs, "2b3413bb84113afdaafcb8eb9bb369e9",
         "e94f0bfab8c987a7437ba4e1697c1cc0"},
        {"Chinese, a face, the euro sign: C3 DC 94 39 FC 36 80", u"密\U0001F600€"_qs,
         "b7d6dada8cc14a41b871b555f2746202", "918ac1adbf45e54d14ac88d677ebced5"},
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
