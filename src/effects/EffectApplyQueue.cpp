/*
 * Holds the effects applied at the moment in one process-wide queue, oldest first, and keeps the
 * stored list in step with it. ApplyLocalEffect adds or removes an entry, reports the change to
 * the handler and saves the list. An entry owns its player and its placement, which is stored
 * apart from the list, under a key made from the effect file's hash and size. The queue's lock is
 * recursive, so code that holds it through LockEffectApplyQueue can still call ApplyLocalEffect.
 */
#include "effects/EffectApplyQueue.h"

#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "preview/EffectSourceGraph.h"
#include "settings/Persistence.h"
#include "util/Ed2kHash.h"

#include <QFileInfo>

#include <cmath>
#include <list>

namespace {

const QString kStoredQueueValue = QStringLiteral("Effect Apply");

/// Placements of effects that need one, by file name.
struct BuiltInPlacement {
    const char* name;
    EffectPlacement placement;
};
constexpr BuiltInPlacement kBuiltInPlacements[] = {
    {"MotionF46.swf", {0, -0.375f, 1, 255}},
    {"MotionF47.swf", {0, -0.375f, 1, 255}},
};

// The handler is called while ApplyLocalEffect holds the lock. As the lock is recursive, a handler
// on the same thread can call back into functions that take it.
struct Queue {
    std::recursive_mutex lock;
    /// The newest last.
    std::list<std::shared_ptr<AppliedEffect>> entries;
    AppliedStateHandler onAppliedState;
};

Queue& TheQueue()
{
    static Queue queue;
    return queue;
}

void TellAppliedState(const QString& path, bool applied)
{
    if (TheQueue().onAppliedState)
        TheQueue().onAppliedState(path, applied);
}

/// The name that the built-in placements go by: a package's name without its ".duv".
QString PlacementName(const QString& path)
{
    const QFileInfo file(path);
    // "MotionF46.swf.duv" and "MotionF46.swf" both give "MotionF46.swf", so a packed effect finds
    // the same row as a plain one.
    return file.suffix().compare("duv", Qt::CaseInsensitive) == 0 ? file.completeBaseName() : file.fileName();
}

std::optional<EffectPlacement> BuiltInPlacementOf(const QString& path)
{
    const QString name = PlacementName(path);
    for (const BuiltInPlacement& row : kBuiltInPlacements)
        if (name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
            return row.placement;
    return std::nullopt;
}

std::optional<float> ParseNumber(const QString& text)
{
    // Spaces around the number are allowed, but other text makes the whole value invalid: " 0.5 "
    // gives 0.5, "0.5x" gives nothing.
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Leaves the entry without a player, so a second call does nothing, even if someone still shares
// the entry.
void FreeEntry(AppliedEffect& effect)
{
    if (effect.player)
        FreeEffectApply(*effect.player);
    effect.player.reset();
}

} // namespace

AppliedEffect::AppliedEffect() = default;

AppliedEffect::~AppliedEffect() = default;

void AppliedEffect::Set(const EffectPlacement& placement)
{
    x = placement.x;
    y = placement.y;
    scale = placement.scale;
    opacity = placement.opacity;
}

// An offset of -0.375 becomes -0.75 for the layer; scale and opacity pass unchanged.
LayerPlacement AppliedEffect::Placement() const
{
    // The layer counts its offset in halves of the output.
    return {.x = 2 * x.load(), .y = 2 * y.load(), .scale = scale.load(), .opacity = opacity.load()};
}

// A new entry's placement is settled in steps: the caller's if given, else the built-in one for
// that file name, and then whatever single values are stored for the file replace those.
void ApplyLocalEffect(const QString& path, bool add, int limit, const std::optional<EffectPlacement>& placement)
{
    Queue& queue = TheQueue();
    const std::lock_guard lock(queue.lock);
    if (!add) {
        const auto found = std::find_if(queue.entries.begin(), queue.entries.end(), [&](const auto& entry) {
            return entry->path.compare(path, Qt::CaseInsensitive) == 0;
        });
        if (found == queue.entries.end())
            return;
        TellAppliedState((*found)->path, false);
        // This copy keeps the entry alive after the erase, so that its player can still be freed.
        const std::shared_ptr<AppliedEffect> entry = *found;
        queue.entries.erase(found);
        FreeEntry(*entry);
        SaveEffectApplyList();
        return;
    }
    // An effect already in the queue stays as it is; a new `placement` is not applied to it.
    if (FindAppliedEffect(path))
        return;
    // Makes room by dropping the newest entries, not the oldest. With five entries and a limit of
    // 3, three go and the new one makes three. A limit below 1 counts as 1.
    while (!queue.entries.empty() && int(queue.entries.size()) >= std::max(limit, 1)) {
        const std::shared_ptr<AppliedEffect> last = queue.entries.back();
        queue.entries.pop_back();
        TellAppliedState(last->path, false);
        FreeEntry(*last);
    }
    auto entry = std::make_shared<AppliedEffect>();
    if (placement)
        entry->Set(*placement);
    else if (const std::optional<EffectPlacement> builtIn = BuiltInPlacementOf(path))
        entry->Set(*builtIn);
    // Must come after the placements above, or they would overwrite the stored values.
    LoadEffectPlacement(*entry, path);
    entry->path = path;
    entry->player = std::make_unique<MY_EFFECT_LISTCTRL_APPLAY>();
    OpenPackedMedia(*entry->player, entry, path);
    queue.entries.push_back(entry);
    TellAppliedState(path, true);
    // Saved once, after both the dropped entries and the new one are settled.
    SaveEffectApplyList();
}

// The pointer belongs to the queue, so rely on it only while the entry stays there. No lock is
// taken here.
AppliedEffect* FindAppliedEffect(const QString& path)
{
    for (const std::shared_ptr<AppliedEffect>& entry : TheQueue().entries)
        if (entry->path.compare(path, Qt::CaseInsensitive) == 0)
            return entry.get();
    return nullptr;
}

int GetAppliedEffectCount()
{
    return int(TheQueue().entries.size());
}

std::vector<QString> AppliedEffectPaths()
{
    std::vector<QString> paths;
    for (const std::shared_ptr<AppliedEffect>& entry : TheQueue().entries)
        paths.push_back(entry->path);
    return paths;
}

void SaveEffectApplyList()
{
    Profile& settings = Product().Settings;
    // An empty queue removes the stored value instead of writing an empty one.
    if (TheQueue().entries.empty()) {
        settings.DeleteValue(kSettingsSection, kStoredQueueValue);
        return;
    }
    Bytes stored;
    for (const std::shared_ptr<AppliedEffect>& entry : TheQueue().entries)
        Append(stored, StoreAppliedEffect(*entry));
    settings.WriteBinary(kSettingsSection, kStoredQueueValue, stored);
}

std::optional<Bytes> ReadEffectApplyList()
{
    return Product().Settings.ReadBinary(kSettingsSection, kStoredQueueValue);
}

// The handler is not told. With `save` the queue is already empty, so the stored list is deleted;
// without it the list stays for ReadEffectApplyList.
void FreeEffectApplyQueue(bool save)
{
    Queue& queue = TheQueue();
    while (!queue.entries.empty()) {
        const std::shared_ptr<AppliedEffect> entry = queue.entries.front();
        queue.entries.pop_front();
        FreeEntry(*entry);
    }
    if (save)
        SaveEffectApplyList();
}

QString EffectPlacementSection(const QString& path)
{
    const QString hash = ComputeEd2kHashHex(path);
    if (hash.size() < 2)
        return {};
    // A hash "ab12" and a size of 900 would give "Adjust Effect XYA\a\b\ab12.900". The path isn't
    // part of it, so a moved or renamed file keeps its placement. Without a usable hash the
    // section is empty, and callers then skip the settings.
    return QString("Adjust Effect XYA\\%1\\%2\\%3.%4").arg(hash[0]).arg(hash[1]).arg(hash).arg(GetFileSize64(path));
}

void LoadEffectPlacement(AppliedEffect& effect, const QString& path)
{
    const QString section = EffectPlacementSection(path);
    if (section.isEmpty())
        return;
    const Profile& settings = Product().Settings;
    const auto read = [&](const char* name) { return settings.ReadString(section, QLatin1String(name)); };
    const QString x = read("x0");
    const QString y = read("y0");
    const QString scale = read("scale");
    const QString opacity = read("opacity");
    // A value that is there but no number counts as out of range.
    if (!x.isEmpty())
        effect.x = FiniteWithin(ParseNumber(x).value_or(NAN), -kLargestEffectOffset, kLargestEffectOffset, 0);
    if (!y.isEmpty())
        effect.y = FiniteWithin(ParseNumber(y).value_or(NAN), -kLargestEffectOffset, kLargestEffectOffset, 0);
    if (!scale.isEmpty())
        effect.scale = FiniteWithin(ParseNumber(scale).value_or(NAN), kSmallestEffectScale, kLargestEffectScale, 1);
    if (!opacity.isEmpty())
        effect.opacity = uint8_t(opacity.trimmed().toLongLong());
}

void SaveEffectPlacement(const QString& path)
{
    const AppliedEffect* effect = FindAppliedEffect(path);
    if (!effect)
        return;
    const QString section = EffectPlacementSection(path);
    if (section.isEmpty())
        return;
    Profile& settings = Product().Settings;
    settings.Batch([&] {
        // Six decimals, as in "-0.375000", which ParseNumber reads back.
        settings.WriteString(section, "x0", QString::asprintf("%f", double(effect->x)));
        settings.WriteString(section, "y0", QString::asprintf("%f", double(effect->y)));
        settings.WriteString(section, "scale", QString::asprintf("%f", double(effect->scale)));
        settings.WriteString(section, "opacity", QString::number(effect->opacity));
    });
}

void SetAppliedStateHandler(AppliedStateHandler handler)
{
    TheQueue().onAppliedState = std::move(handler);
}

// The queue stays locked for as long as the caller keeps the returned object.
std::unique_lock<std::recursive_mutex> LockEffectApplyQueue()
{
    return std::unique_lock(TheQueue().lock);
}
