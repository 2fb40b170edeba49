/*
 * Reads a sink's monitor in small blocks on its own thread, copies them into the recording and
 * pairs the running frame count with each block's arrival time. The earliest pair of each half
 * second is kept. Stop joins the thread, then fits a line through these points, which turns frame
 * numbers into monotonic time.
 */
#include "MonitorRecorder.h"

#include "Exception.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int FragmentFrames = 96; // 2 ms, the capture tool's block

std::string MonitorOfTheSink()
{
    const char* sink = std::getenv("PULSE_SINK");
    return sink && *sink ? std::string(sink) + ".monitor" : "@DEFAULT_MONITOR@";
}

} // namespace

TMonitorRecorder::TMonitorRecorder(std::shared_ptr<TRecording> Into) : FInto(std::move(Into)), FSource(MonitorOfTheSink())
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(FInto->Rate),
                              static_cast<std::uint8_t>(FInto->Channels)};
    pa_buffer_attr attr{};
    attr.maxlength = UINT32_MAX;
    // Asks the server for small blocks, 96 * 8 = 768 bytes in stereo; larger ones would make the
    // arrival times coarser.
    attr.fragsize = static_cast<std::uint32_t>(FragmentFrames * pa_frame_size(&spec));
    int error = 0;
    FStream = pa_simple_new(nullptr, "cadentix e2e bench", PA_STREAM_RECORD, FSource.c_str(), "capture", &spec, nullptr,
                            &attr, &error);
    if (!FStream)
        throw Exception("cannot record " + FSource + ": " + pa_strerror(error));
    FThread = std::thread([this] { Run(); });
}

TMonitorRecorder::~TMonitorRecorder()
{
    // The thread must have ended before the stream it reads from is freed.
    Stop();
    if (FStream)
        pa_simple_free(FStream);
}

void TMonitorRecorder::Stop()
{
    FRunning = false;
    if (!FThread.joinable())
        return;
    FThread.join();
    // With fewer than four points, under about two seconds of recording, the recording keeps the
    // clock it came with.
    if (FPoints.size() < 4)
        return;
    // Least squares relative to the first point, so that doubles keep their precision.
    const TPoint first = FPoints.front();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(FPoints.size());
    for (const TPoint& point : FPoints) {
        const double x = static_cast<double>(point.Frames - first.Frames);
        const double y = static_cast<double>(point.Arrived - first.Arrived);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    FInto->NsPerFrame = slope;
    // The fit's x counts from first.Frames, so frame 0 lies at x = -first.Frames.
    FInto->Origin = first.Arrived + std::llround(intercept - slope * static_cast<double>(first.Frames));
}

void TMonitorRecorder::Run()
{
    std::vector<float> fragment(static_cast<std::size_t>(FragmentFrames * FInto->Channels));
    std::int64_t frames = 0;
    while (FRunning.load(std::memory_order_relaxed)) {
        int error = 0;
        if (pa_simple_read(FStream, fragment.data(), fragment.size() * sizeof(float), &error) < 0)
            return;
        const TMonoNs arrived = MonoNow();
        // Once the recording is full, keep is zero or negative and nothing is copied, but the
        // count goes on and still yields points for the clock.
        const std::int64_t keep = std::min<std::int64_t>(FragmentFrames, FInto->Capacity() - frames);
        if (keep > 0)
            std::copy_n(fragment.begin(), keep * FInto->Channels, FInto->Samples.begin() + frames * FInto->Channels);
        frames += FragmentFrames;
        FInto->Frames = std::min(frames, FInto->Capacity());
        const TPoint point{frames, arrived};
        const auto early = [this](const TPoint& P) { return P.Arrived - FrameNs(P.Frames, FInto->Rate); };
        // Delay can only make a block later, so the smallest difference is the nearest to the
        // truth. Frames == 0 marks a window with no point yet.
        if (FWindowBest.Frames == 0 || early(point) < early(FWindowBest))
            FWindowBest = point;
        if (frames % (FInto->Rate / 2) < FragmentFrames) {
            FPoints.push_back(FWindowBest);
            FWindowBest = {};
        }
    }
}
