#include "output/gerber.h"

#include <charconv>
#include <cstring>
#include <string>

#include "config/numeric.h"
#include "job/command_line.h"

namespace velmora {

namespace {

int32_t PlotAxis(int16_t offsetFrom, int16_t offsetTo, int32_t margin, char axis) {
    int32_t difference = static_cast<int32_t>(offsetTo) - offsetFrom;
    if (difference < -32768 || difference > 32767)
        Fail(std::string("the ") + axis + " distance " + std::to_string(difference) +
             " from the plot origin does not fit a signed 16-bit integer");
    // |difference| * 254 stays well inside 32 bits; only the margin can overflow.
    int64_t sum = static_cast<int64_t>(difference) * 254 + margin;
    if (sum < INT32_MIN || sum > INT32_MAX)
        Fail(std::string("the plot ") + axis + " coordinate " + std::to_string(sum) +
             " does not fit a signed 32-bit integer");
    return static_cast<int32_t>(sum);
}

}  // namespace

std::unique_ptr<TextWriter> OpenOutput(const JobState& job, int n, TextWriter::Mode mode) {
    const std::string& name = job.FileNames[static_cast<std::size_t>(n)];
    if (name.empty())
        Fail("output file " + std::to_string(n) + " (" + OutputRole(n) +
             ") has no name in the configuration");
    return std::make_unique<TextWriter>(OutputPath(job, name), mode);
}

int32_t Margin(const JobState& job) {
    std::optional<int32_t> margin = RoundToInt32(static_cast<double>(job.ZeroPlace) * 1000.0);
    if (!margin) Fail("the plot margin " + std::to_string(job.ZeroPlace) + " mm does not fit");
    return *margin;
}

PlotPoint ToPlot(const JobState& job, int16_t x, int16_t y) {
    int32_t margin = Margin(job);
    return {PlotAxis(job.MinX, x, margin, 'X'), PlotAxis(y, job.MaxY, margin, 'Y')};
}

namespace {

// One block group is formatted into a small buffer and written at once.
class Group {
public:
    explicit Group(TextWriter& file) : file_(file) {}
    Group& Text(std::string_view text) {
        if (text.empty()) return *this;  // an empty code text has no data to copy
        if (text.size() > sizeof buffer_ - used_) Spill();
        if (text.size() > sizeof buffer_) {
            file_.Write(text);
            return *this;
        }
        std::memcpy(buffer_ + used_, text.data(), text.size());
        used_ += text.size();
        return *this;
    }
    Group& Number(int32_t value) {
        if (sizeof buffer_ - used_ < 12) Spill();
        used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, value).ptr - buffer_);
        return *this;
    }
    void Done() { Spill(); }

private:
    void Spill() {
        file_.Write(std::string_view(buffer_, used_));
        used_ = 0;
    }
    TextWriter& file_;
    char buffer_[160];
    std::size_t used_ = 0;
};

}  // namespace

void WriteLandFlash(TextWriter& file, std::string_view code, PlotPoint at) {
    Group(file).Text("D").Text(code).Text("*G01X").Number(at.x).Text("Y").Number(at.y).Text("D03*D02*").Done();
}

void WriteDrillFlash(TextWriter& file, std::string_view code, PlotPoint at) {
    Group(file).Text("D").Text(code).Text("*G01X").Number(at.x).Text("Y").Number(at.y).Text("*D03*D02*").Done();
}

void WriteStroke(TextWriter& file, std::string_view code, PlotPoint from, PlotPoint to) {
    Group(file)
        .Text("D")
        .Text(code)
        .Text("*G01X")
        .Number(from.x)
        .Text("Y")
        .Number(from.y)
        .Text("*D01*G01X")
        .Number(to.x)
        .Text("Y")
        .Number(to.y)
        .Text("*D02*")
        .Done();
}

}  // namespace velmora
