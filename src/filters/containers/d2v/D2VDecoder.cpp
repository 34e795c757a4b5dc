/*
 * Turns a request for an output frame number into YUY2 rows by decoding MPEG-2 pictures in stream
 * order and caching them by GOP. Open must succeed first: it reads the first sequence header,
 * fixes the picture size and allocates the stores, the cache limit and the merge buffer by it.
 * GetFrame then serves a frame from the cache, by decoding on from the current position, or by
 * seeking to a GOP. All three paths share one bit reader, one pending start code and one set of
 * reference stores, so decoding a picture moves the state the next request starts from. Reference
 * pictures come out one reference later than they are decoded, which puts them in display order.
 */
#include "filters/containers/d2v/D2VDecoderState.h"

#include <cstring>

namespace d2v {

const std::array<uint8_t, 64>& ZigzagScan();

namespace {

constexpr uint32_t kPictureCode = 0x100;
constexpr uint32_t kUserDataCode = 0x1B2;
constexpr uint32_t kSequenceCode = 0x1B3;
constexpr uint32_t kExtensionCode = 0x1B5;
constexpr int kSequenceExtension = 1;
constexpr int kQuantMatrixExtension = 3;
constexpr int kPictureCodingExtension = 8;
/// The largest pictures of MPEG-2's main profile at its high level.
constexpr int kMaxCodedWidth = 1920;
constexpr int kMaxCodedHeight = 1152;
/// What the decoded pictures of the longest GOP may take in the cache.
constexpr size_t kMaxCacheBytes = size_t(512) << 20;

// clang-format off
constexpr uint8_t kDefaultIntraMatrix[64] = {
     8, 16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
    19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
    22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
    26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};
// clang-format on

enum Mixing { kNoMixing, kTopEarlier, kBottomEarlier };

} // namespace

CD2VDecoder::CD2VDecoder() : m_sequence(std::make_unique<SequenceState>()), m_picture(std::make_unique<PictureState>())
{}

// Defined here, where Store, SequenceState, PictureState and Slices are complete types; the
// unique_ptr members cannot delete them from the header, which merely declares them.
CD2VDecoder::~CD2VDecoder() = default;

void CD2VDecoder::ReadSequenceHeader()
{
    SequenceState& s = *m_sequence;
    const int horizontal = int(m_bits->Get(12));
    const int vertical = int(m_bits->Get(12));
    // Fields that are not used must still be read, since the matrix flags are found by bit
    // position.
    m_bits->Get(4 + 4);
    m_bits->Get(18 + 1 + 10 + 1);
    // The stream sends the weights in zigzag order and the decoder keeps them in raster order. The
    // default table above is already in raster order, so it is copied straight.
    const auto readMatrix = [&](std::array<uint8_t, 64>& matrix) {
        for (int i = 0; i < 64; ++i)
            matrix[ZigzagScan()[size_t(i)]] = uint8_t(m_bits->Get(8));
    };
    if (m_bits->Get(1)) {
        readMatrix(s.matrices[0]);
    } else {
        std::copy(std::begin(kDefaultIntraMatrix), std::end(kDefaultIntraMatrix), s.matrices[0].begin());
    }
    if (m_bits->Get(1))
        readMatrix(s.matrices[1]);
    else
        s.matrices[1].fill(16);
    // Chroma starts from the luma matrices. A quant matrix extension may replace them later, and
    // the next sequence header undoes that.
    s.matrices[2] = s.matrices[0];
    s.matrices[3] = s.matrices[1];
    // Once Open has allocated the stores, the size is frozen: a repeated sequence header may
    // change the matrices but not the dimensions the buffers were made for.
    if (!s.sized) {
        s.horizontalSize = horizontal;
        s.verticalSize = vertical;
    }
}

void CD2VDecoder::ReadExtension()
{
    SequenceState& s = *m_sequence;
    PictureState& p = *m_picture;
    const int id = int(m_bits->Get(4));
    if (id == kSequenceExtension) {
        m_bits->Get(8);
        const bool progressive = m_bits->Get(1);
        const auto chroma = ChromaFormat(m_bits->Get(2));
        const int horizontalExtension = int(m_bits->Get(2));
        const int verticalExtension = int(m_bits->Get(2));
        if (!s.sized) {
            s.progressive = progressive;
            s.chroma = chroma;
            // The header holds the low 12 bits and the extension two more, so the header must be
            // read first. A header width of 1920 with extension 1 gives 1920 + 4096 = 6016, which
            // Open refuses.
            s.horizontalSize |= horizontalExtension << 12;
            s.verticalSize |= verticalExtension << 12;
        }
    } else if (id == kQuantMatrixExtension) {
        // One flag precedes each matrix, in the order of the array. A clear flag leaves that
        // matrix as it was.
        for (auto& matrix : s.matrices) {
            if (!m_bits->Get(1))
                continue;
            for (int i = 0; i < 64; ++i)
                matrix[ZigzagScan()[size_t(i)]] = uint8_t(m_bits->Get(8));
        }
    } else if (id == kPictureCodingExtension) {
        for (auto& direction : p.fCode) {
            for (int& code : direction)
                code = int(m_bits->Get(4));
        }
        p.intraDcPrecision = int(m_bits->Get(2));
        // Two bits can also give 0, which is no enumerator; NextPicture turns it into Frame after
        // the extensions are read.
        p.structure = PictureStructure(m_bits->Get(2));
        p.topFieldFirst = m_bits->Get(1);
        p.framePredFrameDct = m_bits->Get(1);
        p.concealmentVectors = m_bits->Get(1);
        p.qScaleType = m_bits->Get(1);
        p.intraVlcFormat = m_bits->Get(1);
        p.alternateScan = m_bits->Get(1);
        p.repeatFirstField = m_bits->Get(1);
        m_bits->Get(1);
        p.progressiveFrame = m_bits->Get(1);
    }
}

void CD2VDecoder::ReadPictureHeader()
{
    PictureState& p = *m_picture;
    m_bits->Get(10);
    const int type = int(m_bits->Get(3));
    m_bits->Get(16);
    // A D picture or a reserved type is read as an I picture, which it can be decoded as.
    p.type = type == 2 ? PictureType::P : type == 3 ? PictureType::B : PictureType::I;
    // Everything set from here on is a default that a picture coding extension may overwrite, so
    // that a picture without one does not inherit these values from the picture before it.
    p.fCode[0][0] = p.fCode[0][1] = p.fCode[1][0] = p.fCode[1][1] = 15;
    if (p.type != PictureType::I) {
        // P pictures carry one such pair of fields and B pictures two. The values are dropped, as
        // the vector ranges are taken from the picture coding extension.
        m_bits->Get(1);
        m_bits->Get(3);
    }
    if (p.type == PictureType::B) {
        m_bits->Get(1);
        m_bits->Get(3);
    }
    // MPEG-2 without a picture coding extension: a progressive frame.
    p.structure = PictureStructure::Frame;
    p.framePredFrameDct = true;
    p.progressiveFrame = true;
    p.intraDcPrecision = 0;
    p.concealmentVectors = p.qScaleType = p.intraVlcFormat = p.alternateScan = false;
}

// Advances to the next picture header and reads it with its extensions, leaving the first code
// after them in m_pendingCode for the slice decoder. False means that the stream gave no further
// start code.
bool CD2VDecoder::NextPicture()
{
    while (true) {
        // A code handed back by the slice decoder has already been taken from the bit reader, so
        // it must be used before searching on, or a picture header could be missed.
        std::optional<uint32_t> code = std::exchange(m_pendingCode, std::nullopt);
        if (!code)
            code = m_bits->NextStartCode();
        if (!code)
            return false;
        if (*code == kPictureCode)
            break;
        // Other codes, such as slices left over from a skipped picture, are passed over.
        if (*code == kSequenceCode)
            ReadSequenceHeader();
        else if (*code == kExtensionCode)
            ReadExtension();
    }
    m_reader->MarkProgress();
    ReadPictureHeader();
    // The extensions and user data up to the first slice.
    while (true) {
        const std::optional<uint32_t> code = m_bits->NextStartCode();
        if (!code)
            return false;
        if (*code == kExtensionCode) {
            ReadExtension();
        } else if (*code != kUserDataCode) {
            m_pendingCode = code;
            break;
        }
    }
    // Clamped after the extensions, which may have overwritten the defaults: 0 becomes 1, and 15,
    // the mark of an unused direction, becomes 9.
    PictureState& p = *m_picture;
    for (auto& direction : p.fCode) {
        for (int& code : direction)
            code = std::clamp(code, 1, 9);
    }
    if (int(p.structure) < 1)
        p.structure = PictureStructure::Frame;
    return true;
}

bool CD2VDecoder::FindFirstSequence()
{
    m_reader->Seek(0, 0);
    m_bits->Restart();
    while (true) {
        const std::optional<uint32_t> code = m_bits->NextStartCode();
        if (!code)
            return false;
        if (*code == kSequenceCode)
            break;
    }
    ReadSequenceHeader();
    // Its extensions.
    while (true) {
        const std::optional<uint32_t> code = m_bits->NextStartCode();
        if (!code)
            return false;
        if (*code != kExtensionCode) {
            // The code after the extensions is already consumed, so it is kept for the first
            // NextPicture.
            m_pendingCode = code;
            break;
        }
        ReadExtension();
    }
    return true;
}

bool CD2VDecoder::Open(Project project, std::vector<std::shared_ptr<ReadableFile>> files)
{
    if (!IsIdct(project.idctAlgorithm) || files.empty() || files.size() != project.files.size())
        return false;
    // The sizes are taken and checked before the files and the project are moved from.
    std::vector<int64_t> sizes;
    for (const auto& file : files)
        sizes.push_back(file->Size());
    if (!GopsFitFiles(project, sizes))
        return false;
    m_project = std::move(project);
    m_idct = Idct(m_project.idctAlgorithm);
    m_reader = std::make_unique<StreamReader>(std::move(files), m_project.programStream);
    // StreamBits is built on the reader, and Slices below on these bits, so the three are created
    // in this order.
    m_bits = std::make_unique<StreamBits>(*m_reader);
    if (!FindFirstSequence())
        return false;

    SequenceState& s = *m_sequence;
    if (s.chroma == ChromaFormat::Yuv444 || int(s.chroma) == 0 || s.horizontalSize < 16 || s.verticalSize < 16 ||
        s.horizontalSize > kMaxCodedWidth || s.verticalSize > kMaxCodedHeight)
        return false;
    s.sized = true;
    s.mbWidth = (s.horizontalSize + 15) / 16;
    // An interlaced picture needs whole macroblock rows in each field, so its height is rounded up
    // to a multiple of 32. A height of 720 gives 45 rows if progressive, but 2 * (751 / 32) = 46
    // rows, or 736 lines, if interlaced.
    s.mbHeight = s.progressive ? (s.verticalSize + 15) / 16 : 2 * ((s.verticalSize + 31) / 32);
    s.codedWidth = 16 * s.mbWidth;
    s.codedHeight = 16 * s.mbHeight;
    s.chromaWidth = s.codedWidth / 2;
    s.chromaHeight = s.chroma == ChromaFormat::Yuv420 ? s.codedHeight / 2 : s.codedHeight;
    // Four luma blocks, plus two chroma blocks for 4:2:0 or four for 4:2:2.
    s.blockCount = s.chroma == ChromaFormat::Yuv420 ? 6 : 8;

    const Crops& crops = m_project.crops;
    // Reckoned wide, since a project may name crops near the largest numbers: their sum must not wrap round to a size
    // that looks whole.
    const int64_t width = int64_t{s.codedWidth} - crops.left - crops.right;
    const int64_t height = int64_t{s.codedHeight} - crops.top - crops.bottom;
    // YUY2 pairs pixels, so the left crop and the width are even.
    if (crops.top < 0 || crops.bottom < 0 || crops.left < 0 || crops.right < 0 || crops.left % 2 || width < 2 ||
        width % 2 || height < 1)
        return false;
    m_output.crops = crops;
    m_output.width = int(width);
    m_output.height = int(height);
    m_output.luminance = m_project.luminance;

    uint32_t longest = 0;
    for (size_t i = 0; i < m_project.gops.size(); ++i) {
        const uint32_t next =
            i + 1 < m_project.gops.size() ? m_project.gops[i + 1].firstFrame : m_project.codedFrameCount;
        // The extra one is the first picture of the next GOP, which a frame mixed from two
        // pictures may need.
        longest = std::max(longest, next - m_project.gops[i].firstFrame + 1);
    }
    // With 3840 bytes a row and 1080 rows a picture takes 4,147,200 bytes, so 129 slots pass and
    // 130 do not.
    if (size_t(longest) * m_output.RowBytes() * size_t(m_output.height) > kMaxCacheBytes)
        return false;

    for (auto& store : m_stores)
        store = std::make_unique<Store>(s.codedWidth, s.codedHeight, s.chromaWidth, s.chromaHeight);
    m_writer = std::make_unique<PictureWriter>(m_output, s.codedWidth, s.codedHeight);
    m_slices = std::make_unique<Slices>(*m_bits, s, *m_picture, m_idct);
    m_merge.resize(m_output.RowBytes() * size_t(m_output.height));
    // One past the last GOP index means that no GOP is cached.
    m_cachedGop = m_project.gops.size();
    m_lastRequest = uint32_t(m_project.frames.size());
    return true;
}

void CD2VDecoder::WriteStore(const Store& store, bool progressive, uint8_t* to, ptrdiff_t pitch)
{
    const SequenceState& s = *m_sequence;
    const PlanesView planes{store.y.data(), store.cb.data(), store.cr.data(),
                            s.codedWidth,   s.codedHeight,   s.chroma == ChromaFormat::Yuv420};
    m_writer->Write(planes, progressive, to, pitch);
}

// Decodes one frame or field picture into its store and, if asked, writes the picture that is next
// in display order. For the coded order I0 P3 B1 B2 P6, I0 is written at P3, B1 and B2 at their
// own turn, and P3 at P6.
void CD2VDecoder::DecodePicture(bool output, uint8_t* to, ptrdiff_t pitch)
{
    PictureState& p = *m_picture;
    if (!p.IsField())
        m_secondField = false;
    // A new reference takes over the older reference's store, and the newer one becomes the
    // forward reference. The second field must not swap, since it completes the store its first
    // field began.
    if (p.type != PictureType::B && !m_secondField) {
        m_forwardProgressive = m_backwardProgressive;
        m_backwardProgressive = p.progressiveFrame;
        std::swap(m_stores[0], m_stores[1]);
    }
    Store* current = p.type == PictureType::B ? m_stores[2].get() : m_stores[1].get();
    m_pendingCode = m_slices->DecodePicture({current, m_stores[0].get(), m_stores[1].get(), m_secondField},
                                            std::exchange(m_pendingCode, std::nullopt));
    // A field pair is written once, after its second field, when the store has been through both.
    if (output && (!p.IsField() || m_secondField)) {
        // No later picture is predicted from a B picture, so it goes out at once. A reference is
        // held back until the next one arrives, and by then the swap has put it in the forward
        // store, with its progressive flag.
        if (p.type == PictureType::B)
            WriteStore(*m_stores[2], p.progressiveFrame, to, pitch);
        else
            WriteStore(*m_stores[0], m_forwardProgressive, to, pitch);
    }
    if (p.IsField())
        m_secondField = !m_secondField;
}

bool CD2VDecoder::DecodeFrame(bool output, uint8_t* to, ptrdiff_t pitch)
{
    DecodePicture(output, to, pitch);
    if (m_picture->IsField()) {
        if (!NextPicture())
            return false;
        DecodePicture(output, to, pitch);
    }
    return !m_bits->Exhausted();
}

bool CD2VDecoder::DecodeInto(uint8_t* to, ptrdiff_t pitch)
{
    return NextPicture() && DecodeFrame(true, to, pitch);
}

void CD2VDecoder::CopyToSlot(uint32_t slot, const uint8_t* from, ptrdiff_t pitch)
{
    m_cache[slot].resize(m_output.RowBytes() * size_t(m_output.height));
    CopyRows(from, pitch, m_cache[slot].data(), ptrdiff_t(m_output.RowBytes()), -1);
}

/// Copies the rows of one parity (0 even, 1 odd), or all for -1.
void CD2VDecoder::CopyRows(const uint8_t* from, ptrdiff_t fromPitch, uint8_t* to, ptrdiff_t toPitch, int parity)
{
    const size_t bytes = m_output.RowBytes();
    // With five rows, parity 0 copies rows 0, 2 and 4, parity 1 rows 1 and 3, and -1 all five.
    const int first = parity < 0 ? 0 : parity;
    const int step = parity < 0 ? 1 : 2;
    for (int row = first; row < m_output.height; row += step)
        std::memcpy(to + row * toPitch, from + row * fromPitch, bytes);
}

// Seeks to a GOP and fills slots 0 to `offset`. On success `to` holds the picture of slot
// `offset`, which GetFrame relies on when it saves the merge picture. The cache fields are set
// before decoding, so a failure leaves them ahead of the contents, and GetFrame then drops the
// cache.
bool CD2VDecoder::RandomAccess(size_t gop, uint32_t offset, uint32_t length, uint8_t* to, ptrdiff_t pitch)
{
    m_cachedGop = gop;
    m_cachedCount = offset;
    m_secondField = false;
    // Slots are filled as pictures come, so that a GOP cut short takes no more than it holds.
    m_cache.resize(length);
    const GopEntry& entry = m_project.gops[gop];
    m_reader->Seek(entry.file, entry.offset);
    m_bits->Restart();
    m_pendingCode.reset();

    // Pictures without an I picture among them, or only B pictures after it, end after one pass.
    do {
        if (!NextPicture() || m_reader->PassedOnce())
            return false;
    } while (m_picture->type != PictureType::I);
    DecodePicture(false, to, pitch);
    do {
        if (!NextPicture() || m_reader->PassedOnce())
            return false;
    } while (m_picture->type == PictureType::B);
    if (m_picture->IsField()) {
        DecodePicture(false, to, pitch);
        if (!NextPicture())
            return false;
    }
    // A GOP lies within one pass over the files; more is a stream that wraps round, or an index that is wrong.
    if (!DecodeFrame(true, to, pitch) || m_reader->PassedOnce())
        return false;
    CopyToSlot(0, to, pitch);
    for (uint32_t k = 1; k <= offset; ++k) {
        if (!DecodeInto(to, pitch) || m_reader->PassedOnce())
            return false;
        CopyToSlot(k, to, pitch);
    }
    return true;
}

// Serves the request after the last one by decoding on past the cached GOP, without a seek.
// m_merge carries the last picture over, as the new frame may need one of its fields or the whole
// of it.
bool CD2VDecoder::ContinueAcrossGop(int mixing, const FrameEntry& entry, uint8_t* to, ptrdiff_t pitch)
{
    const ptrdiff_t row = ptrdiff_t(m_output.RowBytes());
    bool ok = true;
    if (m_project.singleFrameEntries) {
        ok = DecodeInto(to, pitch);
    } else if (mixing == kNoMixing && entry.sharesPrevious) {
        // Both fields are already in m_merge, so nothing is decoded and the stream position stays.
        CopyRows(m_merge.data(), row, to, pitch, -1);
    } else if (mixing == kNoMixing) {
        ok = DecodeInto(to, pitch);
        if (entry.sharesNext)
            CopyRows(to, pitch, m_merge.data(), row, m_project.firstTopFieldFirst ? 0 : 1);
    } else {
        const int earlier = mixing == kTopEarlier ? 0 : 1;
        // The earlier field must be copied out first, since the next decode overwrites m_merge.
        // With the top field earlier, even rows come from the old picture and odd rows from the
        // new one, which then stays whole in m_merge for the request after.
        CopyRows(m_merge.data(), row, to, pitch, earlier);
        ok = DecodeInto(m_merge.data(), row);
        CopyRows(m_merge.data(), row, to, pitch, 1 - earlier);
    }
    // The stream has moved on from where the cached GOP could be extended, so the cache is
    // dropped. Further requests in sequence come through here again, and others seek.
    m_cache.clear();
    m_cachedGop = m_project.gops.size();
    return ok;
}

bool CD2VDecoder::GetFrame(uint32_t n, uint8_t* to, ptrdiff_t pitch)
{
    if (n >= m_project.frames.size())
        return false;
    const FrameEntry& entry = m_project.frames[n];
    const bool film = m_project.fieldOperation == FieldOperation::ForcedFilm;
    // A frame made of two pictures is located by the earlier of them; forced film goes by the top
    // entry alone.
    const uint32_t coded = film ? entry.top : std::min(entry.top, entry.bottom);
    const int mixing = film || entry.top == entry.bottom ? kNoMixing
                       : entry.top < entry.bottom        ? kTopEarlier
                                                         : kBottomEarlier;
    // Sequence is judged by coded picture for forced film and by output frame otherwise.
    const uint32_t request = film ? coded : n;

    const std::vector<GopEntry>& gops = m_project.gops;
    // Finds the last GOP that starts at or before the picture. With GOPs starting at 0, 12 and 24,
    // picture 15 gives GOP 1, offset 3 and length 13.
    size_t gop = gops.size() - 1;
    if (coded < gops.back().firstFrame) {
        const auto after = std::upper_bound(gops.begin(), gops.end(), coded,
                                            [](uint32_t frame, const GopEntry& g) { return frame < g.firstFrame; });
        gop = size_t(after - gops.begin()) - 1;
    }
    uint32_t offset = coded - gops[gop].firstFrame;
    const uint32_t next = gop + 1 < gops.size() ? gops[gop + 1].firstFrame : m_project.codedFrameCount;
    const uint32_t length = next - gops[gop].firstFrame + 1;
    // A mixed frame needs the later picture decoded too. With GOPs starting at 0 and 12, pictures
    // 11 and 12 give offset 12 in GOP 0, its last slot.
    if (mixing != kNoMixing)
        ++offset;
    if (offset >= length)
        return false;

    // In the last two slots the next request may cross into the next GOP, so the picture is saved
    // for ContinueAcrossGop. For a length of 13 these are offsets 11 and 12.
    const bool keepMerge = !m_project.singleFrameEntries && offset + 2 >= length;
    const ptrdiff_t row = ptrdiff_t(m_output.RowBytes());
    bool ok = true;
    if (gop == m_cachedGop) {
        // Slots up to m_cachedCount are filled and the stream stands just behind them, so the
        // missing ones are decoded in order. A lower offset needs no decoding.
        if (offset > m_cachedCount) {
            for (; m_cachedCount < offset && ok; ++m_cachedCount) {
                ok = DecodeInto(to, pitch);
                if (ok)
                    CopyToSlot(m_cachedCount + 1, to, pitch);
            }
            if (ok && keepMerge)
                CopyRows(to, pitch, m_merge.data(), row, -1);
        }
    } else if (request == m_lastRequest + 1) {
        ok = ContinueAcrossGop(mixing, entry, to, pitch);
        m_lastRequest = request;
        return ok;
    } else {
        ok = RandomAccess(gop, offset, length, to, pitch);
        if (ok && keepMerge)
            CopyRows(to, pitch, m_merge.data(), row, -1);
    }
    // After a failure the slots and the stream position no longer agree, so the cache is emptied
    // and cannot serve the next request. `to` may have been partly overwritten.
    if (!ok) {
        m_cachedGop = gops.size();
        m_cache.clear();
        return false;
    }
    if (mixing == kNoMixing) {
        CopyRows(m_cache[offset].data(), row, to, pitch, -1);
    } else {
        // With offset 5 and the top field earlier, even rows come from slot 4 and odd rows from
        // slot 5; with the bottom field earlier it is the other way round.
        const uint32_t evenFrom = mixing == kTopEarlier ? offset - 1 : offset;
        const uint32_t oddFrom = mixing == kTopEarlier ? offset : offset - 1;
        CopyRows(m_cache[evenFrom].data(), row, to, pitch, 0);
        CopyRows(m_cache[oddFrom].data(), row, to, pitch, 1);
    }
    m_lastRequest = request;
    return true;
}

} // namespace d2v
