// Runs the pixel library on raw pictures, for tests and benchmarks. Files hold their planes top-down without gaps, as
// ffmpeg's rawvideo has them; palette pictures end with 256 entries of 32 bits.

#include "content/TransitionCanvas.h"
#include "pixmap/PixBlit.h"
#include "pixmap/PixError.h"
#include "pixmap/PixResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs one of three commands, each of which parses its words, chooses the CPU flags, loads a
// Picture, makes its library calls and writes the destination's rows to a file. A command checks
// its operands before it reads the input and writes the output last, so an error before that point
// leaves the output path untouched. Errors travel as exceptions up to main, which prints them and
// returns 1. Picture hides row order and padding from the commands, so files look the same
// whichever way the memory runs.
constexpr char kUsage[] = "usage: pix-probe convert FROM TO WxH IN OUT [--plain] [--bottom-up] "
                          "[--clip=DX,DY,SX,SY,W,H,DWxDH]\n"
                          "       pix-probe resize FORMAT WxH IN DWxDH OUT point|linear|cubic|lanczos3 "
                          "[--sharpness=A] [--plain]\n"
                          "       pix-probe warp WxH IN OUT MODE X0,Y0,X1,Y1,X2,Y2,X3,Y3 [--plain]";
constexpr size_t kPaletteBytes = 256 * 4;

struct ProbeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Names must match the table exactly, case included. The search starts at 1, so entry 0 of the
// table can't be chosen by name.
PixFormat ParseFormat(const std::string& name)
{
    for (size_t format = 1; format < kPixFormatCount; ++format)
        if (name == PixFormatTable[format].name)
            return PixFormat(format);
    throw ProbeError("no such format: " + name);
}

// Takes the whole text or nothing: "12a" converts only 2 of its 3 characters and is refused.
// Without `allowNegative` the smallest value is 1, so a caller that needs 0 has to pass true and
// check the range itself.
int ParseNumber(const std::string& text, bool allowNegative)
{
    size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used);
    } catch (const std::exception&) {
        // Text that is no number and a value too large for long both throw, and both end up in the
        // same refusal below.
        used = 0;
    }
    if (used == 0 || used != text.size() || value > INT32_MAX || value < (allowNegative ? INT32_MIN : 1))
        throw ProbeError("not a " + std::string(allowNegative ? "number" : "size above 0") + ": " + text);
    return int(value);
}

// Splits at the first x, so in "640x480x2" the second part is "480x2", which ParseNumber refuses.
std::pair<int, int> ParseSize(const std::string& text)
{
    const size_t x = text.find('x');
    if (x == std::string::npos)
        throw ProbeError("not a size WxH: " + text);
    return {ParseNumber(text.substr(0, x), false), ParseNumber(text.substr(x + 1), false)};
}

// The size of the picture in a file, counted from the bytes in each row and not from the pitch. A
// palette counts as the full 1024 bytes even when the format has fewer entries.
size_t FileSize(const PixImage& image)
{
    size_t bytes = PixInfoOf(image.format).paletteEntries ? kPaletteBytes : 0;
    for (const PixPlane& plane : PixPlanesOf(image))
        bytes += size_t(plane.size.rowBytes) * size_t(plane.size.rows);
    return bytes;
}

/// A buffer of the picture and a view of it, turned bottom-up when asked: its rows then run from the buffer's end.
struct Picture {
    Picture(int w, int h, PixFormat format, bool bottomUp) : buffer(w, h, format), image(buffer)
    {
        if (!bottomUp)
            return;
        const PixFormatInfo& info = PixInfoOf(format);
        const auto turn = [](uint8_t*& data, int& pitch, int rows) {
            // The pointer must move before the pitch changes sign. With 4 rows at a pitch of 16,
            // the data starts at offset 48 and the pitch becomes -16, so row 3 lies at offset 0.
            // The cast makes the product wider than int where pointers are 64 bits, for large
            // pictures.
            data += ptrdiff_t(rows - 1) * pitch;
            pitch = -pitch;
        };
        turn(image.data, image.pitch, info.MainPlane(w, h).rows);
        if (info.auxPlanes >= 1)
            turn(image.data2, image.pitch2, info.ChromaPlane(w, h).rows);
        // Formats with one extra plane have no third one to turn, so this asks for exactly two.
        if (info.auxPlanes == 2)
            turn(image.data3, image.pitch3, info.ChromaPlane(w, h).rows);
    }

    // Starts at the buffer's own pointer, because in a bottom-up picture the view's pointer stands
    // at the last row in memory and a fill from there would run past the end.
    void Fill(uint8_t value) { std::memset(buffer.data, value, buffer.BufferSize()); }

    // Does no length check: the file must hold at least FileSize bytes, which ReadPicture makes
    // sure of. Rows are placed through the view's pitch, so a top-down file also lands correctly
    // in a bottom-up picture.
    void Read(const std::vector<char>& file)
    {
        const char* from = file.data();
        for (const PixPlane& plane : PixPlanesOf(image))
            for (int row = 0; row < plane.size.rows; ++row, from += plane.size.rowBytes)
                std::memcpy(plane.data + ptrdiff_t(row) * plane.pitch, from, size_t(plane.size.rowBytes));
        // The file holds 256 entries whatever the format; the picture keeps as many as its indices reach.
        if (image.palette)
            std::memcpy(image.palette, from, PaletteBytes());
    }

    size_t PaletteBytes() const { return size_t(PixInfoOf(image.format).paletteEntries) * sizeof *image.palette; }

    std::vector<char> Write() const
    {
        // Rows are taken in the view's order and without their padding, so the result is top-down
        // for either memory layout.
        std::vector<char> file;
        for (const PixPlane& plane : PixPlanesOf(image))
            for (int row = 0; row < plane.size.rows; ++row) {
                const uint8_t* from = plane.data + ptrdiff_t(row) * plane.pitch;
                file.insert(file.end(), from, from + plane.size.rowBytes);
            }
        if (image.palette) {
            file.insert(file.end(), reinterpret_cast<const char*>(image.palette),
                        reinterpret_cast<const char*>(image.palette) + PaletteBytes());
            // Fills the palette up to 1024 bytes with zeros: 16 entries take 64 bytes, and 960
            // zeros follow.
            file.resize(file.size() + kPaletteBytes - PaletteBytes());
        }
        return file;
    }

    // Must stay declared before `image`, which is initialised from it.
    PixBuffer buffer;
    PixImage image;
};

std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ProbeError("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // The flush comes before the check because a short write may still sit in the stream's buffer,
    // where a full disk would not show yet. A file that could not be opened is caught here too.
    if (!out.flush())
        throw ProbeError("cannot write " + path);
}

struct Clip {
    int dx, dy, sx, sy, w, h, destinationWidth, destinationHeight;
};

Clip ParseClip(const std::string& text)
{
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        // At the last field `comma` is npos, and substr cuts the huge length down to what is left.
        // A trailing comma gives an empty field, which fails in the count or in the parsing.
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (fields.size() != 7)
        throw ProbeError("not a clip DX,DY,SX,SY,W,H,DWxDH: " + text);
    int numbers[6];
    // Negative offsets are let through, so that a clip can begin outside either picture.
    for (int i = 0; i < 6; ++i)
        numbers[i] = ParseNumber(fields[size_t(i)], true);
    const auto [width, height] = ParseSize(fields[6]);
    return {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], width, height};
}

/// Reads a picture of the size, refusing a file too short for it.
void ReadPicture(Picture& picture, const std::string& path, const std::string& size, const std::string& format)
{
    const std::vector<char> file = ReadFile(path);
    // A longer file is accepted, and the bytes after the picture are ignored.
    if (file.size() < FileSize(picture.image))
        throw ProbeError(path + " holds " + std::to_string(file.size()) + " bytes, and a " + size + " " + format +
                         " picture needs " + std::to_string(FileSize(picture.image)));
    picture.Read(file);
}

void Convert(const std::vector<std::string>& words)
{
    std::vector<std::string> operands;
    bool bottomUp = false;
    bool plain = false;
    std::optional<Clip> clip;
    for (const std::string& word : words) {
        if (word == "--plain")
            plain = true;
        else if (word == "--bottom-up")
            bottomUp = true;
        else if (word.starts_with("--clip="))
            clip = ParseClip(word.substr(7));
        else if (word.starts_with("--"))
            throw ProbeError("no such option: " + word);
        else
            operands.push_back(word);
    }
    if (operands.size() != 5)
        throw ProbeError(kUsage);
    const PixFormat from = ParseFormat(operands[0]);
    const PixFormat to = ParseFormat(operands[1]);
    const auto [width, height] = ParseSize(operands[2]);
    // Zero flags keep the library off the code paths that depend on the CPU, so that the plain
    // ones can be compared with them. This has to come before the conversion.
    PixSetCpuFlags(plain ? 0 : PixDetectCpuFlags());

    Picture source(width, height, from, bottomUp);
    ReadPicture(source, operands[3], operands[2], operands[0]);

    Picture destination(clip ? clip->destinationWidth : width, clip ? clip->destinationHeight : height, to, bottomUp);
    // Gives bytes that the conversion leaves alone a known value, so that with a clip the area
    // outside it can be told apart in the output.
    destination.Fill(0xA5);
    // The palette is handed over before the blit. The smaller of the two sizes is copied, so a
    // 256-entry palette gives a 16-entry one only its first 16 colours.
    if (destination.image.palette && source.image.palette)
        std::memcpy(destination.image.palette, source.image.palette,
                    std::min(destination.PaletteBytes(), source.PaletteBytes()));
    const bool done =
        clip ? PixBlitClipped(destination.image, clip->dx, clip->dy, source.image, clip->sx, clip->sy, clip->w, clip->h)
             : PixBlit(destination.image, source.image, width, height);
    if (!done)
        throw ProbeError("no conversion from " + operands[0] + " to " + operands[1]);
    WriteFile(operands[4], destination.Write());
}

/// The operands, with the options that `accept` takes away.
template <typename Accept>
std::vector<std::string> Operands(const std::vector<std::string>& words, Accept accept)
{
    std::vector<std::string> operands;
    for (const std::string& word : words) {
        if (word.starts_with("--")) {
            if (!accept(word))
                throw ProbeError("no such option: " + word);
        } else {
            operands.push_back(word);
        }
    }
    return operands;
}

double ParseReal(const std::string& text)
{
    size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The finite check is needed because stod also accepts "inf" and "nan".
    if (used == 0 || used != text.size() || !std::isfinite(value))
        throw ProbeError("not a number: " + text);
    return value;
}

void Resize(const std::vector<std::string>& words)
{
    bool plain = false;
    // Without the option, the library's own default sharpness applies.
    double sharpness = PixResampleSpec().a;
    const std::vector<std::string> operands = Operands(words, [&](const std::string& word) {
        // Assigns and returns true in one step, which tells Operands that the word was taken.
        if (word == "--plain")
            return plain = true;
        if (!word.starts_with("--sharpness="))
            return false;
        sharpness = ParseReal(word.substr(12));
        return true;
    });
    if (operands.size() != 6)
        throw ProbeError(kUsage);
    const PixFormat format = ParseFormat(operands[0]);
    const auto [width, height] = ParseSize(operands[1]);
    const auto [toWidth, toHeight] = ParseSize(operands[3]);
    // The position in this list is the number handed to SetFilters, so the order matters: "cubic"
    // gives 2.
    const char* const kinds[] = {"point", "linear", "cubic", "lanczos3"};
    const auto kind = std::find(std::begin(kinds), std::end(kinds), operands[5]);
    if (kind == std::end(kinds))
        throw ProbeError("no such filter: " + operands[5]);
    PixSetCpuFlags(plain ? 0 : PixDetectCpuFlags());

    Picture source(width, height, format, false);
    ReadPicture(source, operands[2], operands[1], operands[0]);
    Picture destination(toWidth, toHeight, format, false);
    destination.Fill(0);
    PixResampler resampler;
    const int k = int(kind - std::begin(kinds));
    // Filters and sharpness are set before InitSimple, which takes the destination's size and
    // format first and the source's after them.
    resampler.SetFilters(k, k, false);
    resampler.SetSharpness(sharpness);
    if (!resampler.InitSimple(toWidth, toHeight, format, width, height, format))
        throw ProbeError("no resampling of " + operands[0] + " pictures");
    resampler.Process(destination.image, source.image);
    WriteFile(operands[4], destination.Write());
}

void Warp(const std::vector<std::string>& words)
{
    bool plain = false;
    const std::vector<std::string> operands =
        Operands(words, [&](const std::string& word) { return word == "--plain" && (plain = true); });
    if (operands.size() != 5)
        throw ProbeError(kUsage);
    const auto [width, height] = ParseSize(operands[0]);
    // Negative numbers are let through here only because the stricter parsing would also refuse
    // mode 0. The range check follows.
    const int mode = ParseNumber(operands[3], true);
    if (mode < 0 || mode > 3)
        throw ProbeError("no such filter mode: " + operands[3]);
    std::vector<double> corners;
    for (size_t start = 0;;) {
        const size_t comma = operands[4].find(',', start);
        corners.push_back(ParseReal(operands[4].substr(start, comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (corners.size() != 8)
        throw ProbeError("not four corners X0,Y0,X1,Y1,X2,Y2,X3,Y3: " + operands[4]);
    PixSetCpuFlags(plain ? 0 : PixDetectCpuFlags());

    Picture source(width, height, PixFormat::XRGB8888, false);
    ReadPicture(source, operands[1], operands[0], "XRGB8888");
    Picture destination(width, height, PixFormat::XRGB8888, false);
    float x[4];
    float y[4];
    for (int i = 0; i < 4; ++i) {
        // Turns pixels into a range from -1 to 1 across the picture: with a width of 640, corner 0
        // gives -1, 320 gives 0 and 640 gives 1. Corners outside the picture go beyond that range.
        x[i] = float(2 * corners[size_t(2 * i)] / width - 1);
        y[i] = float(2 * corners[size_t(2 * i + 1)] / height - 1);
    }
    CTransitionCanvas canvas;
    // The canvas gets the destination's pointer here but only the pitch and size of the source,
    // whose pixels follow in WipeStep. Both pictures must live until that call is done.
    canvas.Setup(mode, 0, destination.image.data, destination.image.pitch, width, height, source.image.pitch, width,
                 height);
    canvas.Clear();
    canvas.WipeStep(-1, 0, x, y, source.image.data);
    canvas.Free();
    WriteFile(operands[2], destination.Write());
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> words(argv + 1, argv + argc);
    try {
        const std::string command = words.empty() ? "" : words[0];
        // With no words at all, stepping one past begin() would leave the vector, so the offset is
        // 0 then and the usage text follows.
        const std::vector<std::string> rest(words.begin() + (words.empty() ? 0 : 1), words.end());
        if (command == "convert")
            Convert(rest);
        else if (command == "resize")
            Resize(rest);
        else if (command == "warp")
            Warp(rest);
        else
            throw ProbeError(kUsage);
        return 0;
    } catch (const MyMemoryError&) {
        std::fprintf(stderr, "pix-probe: out of memory\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pix-probe: %s\n", error.what());
    }
    return 1;
}
