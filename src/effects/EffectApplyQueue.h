#pragma once

// The local effects laid over the preview now, at most a few at a time, each with its placement and the layer that
// shows it. The queue is kept in the profile, so that the same effects come back at the next start, and each file's
// placement is kept under a key made from its contents. For the UI thread, where it says nothing else.

#include "content/SourceGraphParam.h"
#include "platform/base/Bytes.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct MY_EFFECT_LISTCTRL_APPLAY;

/// Where an effect lies: its offset in fractions of the output's width and height, its scale and its opacity.
struct EffectPlacement {
    float x = 0;
    float y = 0;
    float scale = 1;
    uint8_t opacity = 255;

    bool operator==(const EffectPlacement&) const = default;
};

/// One applied effect. The layer reads the placement while it plays, so a change shows without further calls.
struct AppliedEffect final : SourceOwner {
    AppliedEffect();
    ~AppliedEffect() override;

    std::atomic<float> x = 0;
    std::atomic<float> y = 0;
    std::atomic<float> scale = 1;
    std::atomic<uint8_t> opacity = 255;
    QString path;
    /// Owned; null when it could not be made.
    std::unique_ptr<MY_EFFECT_LISTCTRL_APPLAY> player;

    EffectPlacement Get() const { return {x, y, scale, opacity}; }
    void Set(const EffectPlacement& placement);
    LayerPlacement Placement() const override;
};

inline constexpr float kLargestEffectOffset = 2;
inline constexpr float kSmallestEffectScale = 0.1f;
inline constexpr float kLargestEffectScale = 2;
/// The value when it is a finite number within the range, else the fallback.
float FiniteWithin(float value, float lowest, float highest, float fallback);
/// Offsets and a scale outside their ranges, or not finite, become their defaults.
EffectPlacement WithinRanges(EffectPlacement placement);

/// The stored form of one entry: x, y, scale (float32), opacity, a reserved byte, the path as UTF-16 with its NUL in
/// 520 bytes, two reserved bytes and a 4-byte slot that held the player in memory, written as 0.
inline constexpr size_t kStoredEffectBytes = 540;
inline constexpr int kStoredPathCharacters = 259;
Bytes StoreAppliedEffect(const AppliedEffect& effect);
struct StoredEffect {
    QString path;
    EffectPlacement placement;
};
/// The records of a stored queue, each placement brought into its ranges. Empty when the size is not a multiple of
/// the record's.
std::vector<StoredEffect> ReadStoredEffects(ByteSpan stored);

/// How many effects the lists lay over the preview at most.
inline constexpr int kAppliedEffectLimit = 4;

/// Applies the effect file with `add`, else removes it. A placement given is overridden by one stored for the file.
/// When the queue is full the effect applied last makes room.
void ApplyLocalEffect(const QString& path, bool add, int limit, const std::optional<EffectPlacement>& placement = {});
/// The entry whose path is this one in any letter case, or null.
AppliedEffect* FindAppliedEffect(const QString& path);
int GetAppliedEffectCount();
/// The paths of the queue, the oldest first.
std::vector<QString> AppliedEffectPaths();
/// Writes the queue to the profile, or deletes the stored value while the queue is empty.
void SaveEffectApplyList();
/// Frees every entry; with `save`, also the stored queue, which otherwise stays for the next start.
void FreeEffectApplyQueue(bool save);
/// The queue's records as the profile holds them; empty when there are none.
std::optional<Bytes> ReadEffectApplyList();

/// The profile section of a file's placement, from its contents: empty for a file without a hash.
QString EffectPlacementSection(const QString& path);
/// The stored placement of the file overrides the fields it has.
void LoadEffectPlacement(AppliedEffect& effect, const QString& path);
/// Writes the placement of the path's entry under its file's section; nothing without an entry.
void SaveEffectPlacement(const QString& path);

/// Told when an effect file's applied state changes, to mark it in the lists. Without one nothing is told.
using AppliedStateHandler = std::function<void(const QString& path, bool applied)>;
void SetAppliedStateHandler(AppliedStateHandler handler);

/// The lock that serialises applying and cancelling; for the cancelling of every entry.
std::unique_lock<std::recursive_mutex> LockEffectApplyQueue();
