#include "platform/graph/PictureCadence.h"

#include "platform/base/Guarded.h"

namespace {

Guarded<std::optional<PictureCadence>> g_cadence;

REFERENCE_TIME Modulo(REFERENCE_TIME value, REFERENCE_TIME period)
{
    const REFERENCE_TIME rest = value % period;
    return rest < 0 ? rest + period : rest;
}

} // namespace

void SetPictureCadence(const PictureCadence& cadence)
{
    g_cadence.Set(cadence);
}

std::optional<PictureCadence> CurrentPictureCadence()
{
    const std::optional<PictureCadence> cadence = g_cadence.Get();
    return cadence && cadence->period > 0 ? cadence : std::nullopt;
}

REFERENCE_TIME WaitForPictureCadence(REFERENCE_TIME position, REFERENCE_TIME delay)
{
    const std::optional<PictureCadence> cadence = CurrentPictureCadence();
    if (!cadence)
        return 0;
    // A media time that is a whole number of periods is heard when a tick's picture is seen. A picture of it, handed
    // to the pacer half a period before that tick, is then shown by that tick and no other.
    const REFERENCE_TIME heard = SteadyTime() + delay;
    return Modulo(cadence->tick + cadence->delay - (heard - position), cadence->period);
}
