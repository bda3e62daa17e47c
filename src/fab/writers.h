// The texts of the fab-ready files.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fab/model.h"

namespace velmora::fab {

// Text made a piece at a time: what is put into text() goes to the sink
// once a megabyte has gathered, and at Flush. A fab file of a large board is
// tens of megabytes, and never held whole.
class TextOut {
  public:
    using Sink = std::function<void(std::string_view)>;
    explicit TextOut(Sink sink) : sink_(std::move(sink)) {}
    std::string& text() { return text_; }
    void Write(std::string_view more) {
        text_ += more;
        Spill();
    }
    // Hands on what has gathered once it is a piece's worth.
    void Spill() {
        if (text_.size() >= kPiece) Flush();
    }
    void Flush() {
        if (text_.empty()) return;
        sink_(text_);
        text_.clear();
    }

  private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    Sink sink_;
    std::string text_;
};

// The X2 object attributes of a copper copy: the net of each draw, and the
// pad of each land flash of a pad, each as its attributes' text. An
// attribute stays set until it is changed or deleted, so a copy sets one
// where it changes, and a part's text begins from what the draw before it
// left set: the bytes are those of one writer going through.
struct ObjectNets {
    std::span<const uint32_t> ofDraw;       // the net of every draw; kNoNet for none
    std::span<const std::string> netLines;  // by net: "%TO.N,...*%" and its line end
    // The pads by draw index, ascending, with their "%TO.P...*%" and "%TO.C...*%" lines.
    std::vector<std::pair<std::size_t, std::string>> pads;
};

// A layer in RS-274X: format 4.6 in millimetres, its round apertures defined,
// the same coordinates and exposures, M02 at the end. A coordinate beyond the
// format is a job failure; CheckGerberRange finds it before anything is written.
void WriteGerber(const Layer& layer, TextOut& out);
// The same text in parts that can be made concurrently, each appended to
// `out`: the first holds the header, the last the end. With `nets`, each
// object carries its net (and a pad its pin), as ObjectNets says.
std::size_t GerberParts(const Layer& layer);
void WriteGerberPart(const Layer& layer, std::size_t part, std::string& out,
                     const ObjectNets* nets = nullptr);
void CheckGerberRange(const Layer& layer);

// The indices of a list of apertures or tools in the order of their numbers.
std::vector<std::size_t> ByNumber(const std::vector<Aperture>& list);

// A size in millimetres with a point and at least three decimals, never
// rounded: 0.3 gives 0.300, 0.8125 gives 0.8125, 1 gives 1.000.
std::string ExactSizeText(float size);

// Micrometres as millimetres with three decimals: 11160 gives 11.160, -500 gives -0.500.
std::string Millimetres(int64_t micrometres);

// Micrometres of a size in mm as the copies write it, held within +-2^30
// (about a kilometre): beyond any board, and small enough that the sums and
// squares of the checks stay inside 64 bits.
int64_t WholeMicrometres(float mm);

}  // namespace velmora::fab
