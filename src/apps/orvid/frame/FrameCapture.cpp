/*
 * Holds a capture graph from Attach to Detach; outside that span Choices() hands out a separate
 * idle set instead of the graph's own.
 */
#include "apps/orvid/frame/FrameCapture.h"

#include "apps/orvid/frame/MainFrame.h"

FrameCapture::FrameCapture(CaptureFrameHost host) : m_host(std::move(host)) {}

void FrameCapture::Attach(MediaSession& session)
{
    // A sound input that is the camera itself goes in as null, so the graph gets that device only
    // once.
    m_graph = std::make_unique<CCaptureGraph>(
        session.graph, session.videoCapture,
        session.audioCapture == session.videoCapture ? nullptr : session.audioCapture, *this);
}

void FrameCapture::Detach()
{
    m_graph.reset();
}

CaptureChoices& FrameCapture::Choices()
{
    return m_graph ? m_graph->choices : m_idle;
}
