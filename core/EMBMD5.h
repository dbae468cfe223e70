// MD5 message digests: the block transform, padding and length encoding of RFC 1321 as a
// reference-counted object (TMD5, IMD5), and MD5Str, the password digest stored with every
// user account. MD5Str's byte form of a text must never change: stored digests depend on it.
#pragma once

#include "core/uBaseClass.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv {

using TMD5Digest = std::array<uint8_t, 16>;

class IMD5 : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{887C9EF0-15B9-41B4-A403-0431793B6E41}");
    // Starts a new digest.
    virtual void Init() = 0;
    virtual void Update(const uint8_t* bytes, size_t length) = 0;
    // Adds the UTF-8 bytes of the text.
    virtual void Update(const QString& text) = 0;
    // The digest of everything added since Init. Leaves the state as it is: more bytes may
    // follow, and asking again gives the same answer.
    virtual TMD5Digest Final() = 0;
    // Final as 32 upper-case hexadecimal digits, first byte first.
    virtual QString AsString() = 0;
    // Final in the braced GUID layout, the bytes in digest order, upper case.
    virtual QString AsGUID() = 0;
};

class TMD5 : public TLifeObject, public virtual IMD5 {
public:
    TMD5() { TMD5::Init(); }

    void Init() override;
    void Update(const uint8_t* bytes, size_t length) override;
    void Update(const QString& text) override;
    TMD5Digest Final() override;
    QString AsString() override;
    QString AsGUID() override;

private:
    void Transform(const uint8_t* block);

    std::array<uint32_t, 4> FContextState{};
    std::array<uint32_t, 2> FContextCount{}; // message length in bits, low word first
    std::array<uint8_t, 64> FContextBuffer{};
};

// The password digest: 32 lower-case hexadecimal digits of the MD5 of every byte of the text
// in the Chinese code page 936; a character that code page cannot write enters with its
// GB18030 bytes (UTF-8 when GB18030 has none either), so that passwords of such characters
// differ. Raises EOSError when the system has no converter for code page 936 or GB18030.
QString MD5Str(const QString& text);
// The digest in the form that books made before keep: only as many of those bytes enter as
// the text has UTF-16 code units, and a character code page 936 cannot write is one "?" for
// each code unit, so that passwords sharing their first characters collide. Read only to
// accept such a stored digest at login and at a change of the password (the digest stays as
// stored); equal to MD5Str for text of ASCII characters.
QString MD5StrOldForm(const QString& text);

} // namespace kv
