#pragma once

// How the rest of the program reaches the process's one mixing session and the graph that draws from it. While there is
// no session these do nothing, and give 0. They are for any thread, except where they say otherwise.

#include "content/SourceGraphParam.h"
#include "content/frames/Frame.h"
#include "platform/stock/video/VideoInterfaces.h"
#include "preview/MixerPreviewParams.h"

// Opening and closing, on the UI thread.

/// Whether a session starts its idle picture as it opens, or leaves that to its owner, who knows whether a film is
/// about to take its place.
enum class IdlePicture { AtOnce, Left };

/// Makes the session, in the camera's size and rate, and starts the background in it unless that is left. After a
/// failure the session is there but takes no source.
HRESULT OpenMultigraphSession(IdlePicture idle = IdlePicture::AtOnce);
/// Sees each mixed frame, with the steady time of the tick that it was drawn for.
using PreviewFrameHandler = std::function<void(ConstFrame frame, REFERENCE_TIME drawnAt)>;
/// Builds and runs the graph that sends the mixed frames to the virtual camera, to `processFrame` and to the renderer.
/// `processFrame` may be empty; it runs on the streaming thread.
HRESULT BuildPreviewGraph(IBaseFilter& renderer, PreviewFrameHandler processFrame);
/// Ends that graph and the session, and clears the virtual camera's picture.
void CloseMultigraphSession();

// Sources. A main picture takes the place of the background.

/// Plays the record's file in a loop. 0 when it cannot be opened.
SourceId OpenSourceInSession(SourceRecord record);
/// The graph's owner connects and runs it.
SourceId AttachSourceGraphToSession(IGraphBuilder& graph, SourceRecord record);
/// For a graph whose own presenter has the pane: it hands each picture it shows to `GetSessionPresenter` under the id
/// given back, so that the film is in the mix too.
SourceId FeedGraphToSession(IGraphBuilder& graph, SourceRecord record);
/// Plays a file in a loop in place of the source of that kind, which goes even when the file cannot be opened.
void PlayFileInSession(const QString& path, SourceKind kind);
/// The user's idle picture, or else the skin's background.
void PlayPreviewBackground();

/// Where the film's subtitle lies in its picture now, in fractions of a picture of size `picture` from its top left;
/// an empty area while it shows none. The preview's lyric line keeps out of its rows.
void SetShownSubtitleArea(QRectF area, QSize picture);

/// S_OK for a null graph.
HRESULT DetachGraphFromSession(IGraphBuilder* graph);
void DetachSessionGraphById(SourceId id);

bool IsSessionKindPresent(SourceKind kind);
/// Whether a source holds the bottom layer: a film, a capture, a slide or the background.
bool IsMainPicturePresent();
/// What the renderers of attached graphs hand their pictures to, so that the owner of a graph can stand in between.
/// Null while there is no session.
ComPtr<IVMRSurfaceAllocator9> GetSessionPresenter();
bool IsPreviewBackgroundPresent();

// The mixer.

/// The colour behind all sources.
void SetSessionMixerValue(COLORREF colour);
/// By the effect's place in the list of 3D effects. A place that is not in the list means no post-processing.
void SetPostProcessingIdFromIndex(int index);
/// The shader resource of an effect of the list of 3D effects, or 0.
int PostProcessingIdOfIndex(int index);
/// What the mixer calls, on its own thread, when a karaoke scene wants the sprite clip played and none is.
void SetSpriteClipRequest(std::function<void()> request);
/// Mixes one frame into a buffer of the camera's size. When that fails the buffer keeps what it has.
void SendBufferToSessionEngine(MutableByteSpan buffer);

// The preview's graph, whose state is that of the virtual camera.

void RunVcamGraph();
void PauseVcamGraph();
/// After the media closed: pauses, and blacks the camera until it runs again where the user chose that.
void PauseVcamGraphForClosedMedia();
void TogglePauseVcamGraph();
/// Running when there is no graph.
FilterState GetVcamGraphState();
