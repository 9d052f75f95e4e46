// A text handed over a piece at a time. A question file may hold a line of
// many megabytes; it is shown, and copied into the answers, piece by piece
// as it is read, so memory stays flat whatever the line's length. A short
// text is simply one piece.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace querion {

class TextPieces {
public:
    // The next piece into `piece` (valid until the next call); false once
    // every piece was given. A text may consist of no piece at all.
    virtual bool next(std::string_view& piece) = 0;

protected:
    ~TextPieces() = default;
};

// A text held whole.
class OnePiece final : public TextPieces {
public:
    explicit OnePiece(std::string_view text) : text_(text) {}
    bool next(std::string_view& piece) override {
        if (given_) return false;
        given_ = true;
        piece = text_;
        return true;
    }

private:
    std::string_view text_;
    bool given_ = false;
};

// Several texts one after the other, as one (at most `most` of them).
class PiecesInOrder final : public TextPieces {
public:
    static constexpr std::size_t most = 4;
    template <typename... Parts>
    explicit PiecesInOrder(Parts&... parts) : parts_{&parts...}, count_(sizeof...(parts)) {
        static_assert(sizeof...(parts) <= most);
    }
    bool next(std::string_view& piece) override {
        for (; at_ < count_; ++at_)
            if (parts_[at_]->next(piece)) return true;
        return false;
    }

private:
    std::array<TextPieces*, most> parts_;
    std::size_t count_;
    std::size_t at_ = 0;
};

}  // namespace querion
