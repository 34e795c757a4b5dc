#include "apps/orvid/MachineNotices.h"

QString MachineLackText(MachineLack lack)
{
    switch (lack) {
    case MachineLack::OpenGl:
        return Tr(kNoOpenGlNotice);
    case MachineLack::SoundDevice:
        return Tr(kNoSoundDeviceNotice);
    }
    return {};
}
