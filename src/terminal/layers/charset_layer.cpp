#include "terminal/layers/charset_layer.h"

#include <algorithm>

namespace querion {

namespace {

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

void CharsetLayer::send(std::string_view text) {
    if (files_ != Charset::utf8 && line_ == Charset::cp437) {
        below_.send(text);
        return;
    }
    if (files_ != Charset::utf8 && line_ == Charset::utf8) {
        // The question file's road: room kept from text to text, never
        // cleared or filled before it is written.
        const std::size_t needed = utf8RoomFor(text.size());
        if (needed > roomSize_) {
            room_ = std::make_unique_for_overwrite<char[]>(needed);
            roomSize_ = needed;
        }
        below_.send({room_.get(), encodeCp437AsUtf8(text, room_.get())});
        return;
    }
    converted_.clear();
    sending_ = encodeForLine(sending_, text, files_, line_, converted_);
    below_.send(converted_);
}

std::string CharsetLayer::receive() {
    std::string bytes = below_.receive();
    if (receiving_.empty() && isAscii(bytes)) return bytes;
    characters_.clear();
    receiving_ = decodeMixed(receiving_, bytes, characters_);
    bytes.clear();
    for (char32_t character : characters_) {
        if (line_ == Charset::ascii && character >= 0x80) continue;
        appendInCharset(character, files_, bytes);
    }
    return bytes;
}

std::string CharsetLayer::releasePartial() {
    characters_.clear();
    flushMixed(receiving_, characters_);
    receiving_ = {};
    std::string bytes;
    for (char32_t character : characters_) {
        if (line_ == Charset::ascii && character >= 0x80) continue;
        appendInCharset(character, files_, bytes);
    }
    return bytes;
}

std::unique_ptr<CharsetLayer> makeCharsetLayer(LineProtocol& below, Charset files, Charset line) {
    return std::make_unique<CharsetLayer>(below, files, line);
}

}  // namespace querion
