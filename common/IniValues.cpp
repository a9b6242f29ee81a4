/*
 * Loads INI files through a bounded read, converts them to UTF-8 for the parser, and turns value
 * texts into 32-bit integers without ever clamping or wrapping a number that is out of range.
 */
#include "common/IniValues.h"

#include "common/GuardedFile.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <charconv>

namespace {
// Our files are a few hundred bytes; anything this large is not one of them.
constexpr qint64 kMaxIniFileSize = 1 << 20;
} // namespace

TIniFileState LoadIniFile(const QString& path, CSimpleIniA& ini) {
    ini.Reset();
    const QFileInfo info(path);
    // isFile follows links, so a dangling link neither is a file nor exists; isSymLink tells it
    // from a missing path.
    if (!info.isFile())
        return info.exists() || info.isSymLink() ? TIniFileState::NotAFile : TIniFileState::Missing;
    std::optional<QByteArray> read = ReadGuardedFile(path, kMaxIniFileSize);
    if (!read) return TIniFileState::Unreadable;
    QByteArray data = std::move(*read);
    // Editors on other systems save UTF-16 with a byte-order mark.
    for (const auto& [bom, encoding] : {std::pair{"\xFF\xFE", QStringDecoder::Utf16LE},
                                        std::pair{"\xFE\xFF", QStringDecoder::Utf16BE}}) {
        // Decoding must precede the NUL removal below, since plain letters in UTF-16 carry a zero
        // byte each.
        if (data.startsWith(bom)) {
            QStringDecoder decode(encoding);
            data = QString(decode(QByteArrayView(data).sliced(2))).toUtf8();
            break;
        }
    }
    // A stray NUL would end the text there and drop every key behind it.
    data.removeIf([](char c) { return c == '\0'; });
    if (ini.LoadData(data.constData(), static_cast<size_t>(data.size())) < 0) {
        // Drops whatever was parsed before the failure.
        ini.Reset();
        return TIniFileState::Unreadable;
    }
    return TIniFileState::Read;
}

std::optional<int32_t> ParseIniInteger(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);

    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short for this branch and fails later as a decimal with a trailing "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;

    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The whole text must be used up, so "12a" is refused, and so is "--5", because an unsigned
    // parse takes no second sign.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;

    if (base == 16) {
        // Hexadecimal spells the 32-bit pattern: 0xFFFFFFFF is -1.
        if (magnitude > 0xFFFFFFFFull) return std::nullopt;
        auto value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        // Negating as unsigned avoids signed overflow: "-0x1" gives -1, and "-0x80000000" stays
        // -2147483648.
        return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
    }
    if (negative) {
        // The negative side reaches one further than the positive; negating in 64 bits keeps
        // -2147483648 representable.
        if (magnitude > 2147483648ull) return std::nullopt;
        return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
    }
    if (magnitude > 2147483647ull) return std::nullopt;
    return static_cast<int32_t>(magnitude);
}
