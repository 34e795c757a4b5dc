// The camera section as a reader in another program finds it: the words, the configuration and the bitmap header
// that some holder left, and the frame that they describe, copied at 32 and at 24 bits.

#include "SectionReader.h"
#include "harness/FuzzHarness.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    // The object is the data folder's own, and so the process's. Held open here with a holder's lock, it is one that
    // exists, whose contents the input is; the reader does not wait for a writer to mend them.
    static const QByteArray name = VCamSharedSection::Name().toUtf8();
    const int object = shm_open(name, O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
    if (object < 0)
        return 0;
    struct flock lock = {.l_type = F_RDLCK, .l_whence = SEEK_SET};
    if (fcntl(object, F_OFD_SETLK, &lock) == 0 && ftruncate(object, off_t(size)) == 0 &&
        pwrite(object, data, size, 0) == ssize_t(size)) {
        SectionReader reader(std::chrono::milliseconds(0));
        reader.HasWriter();
        reader.SetHostIsBrowser(true);
        for (const int bitCount : {32, 24}) {
            const QSize frameSize = reader.Config().Size();
            Bytes frame(size_t(frameSize.width()) * size_t(frameSize.height()) * size_t(bitCount / 8));
            reader.CopySharedFrame(Frame::Packed(frame.data(), frameSize, bitCount), bitCount);
        }
    }
    close(object);
    shm_unlink(name);
    return 0;
}
