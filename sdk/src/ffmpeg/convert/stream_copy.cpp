/*
 * Entry points of stream copy and the frame that wraps each run. Every path ends in
 * details::remux, which runs run_remux inside run_framed. run_remux reports do_remux's final
 * state, and run_framed reports failed only when something is thrown. The async entries make a
 * fresh control block, copy the settings and post remux_work to a process-wide pool; remux_work
 * marks the control running before the copy and finished after it. The synchronous entries run on
 * the caller's thread and leave the control's running state alone.
 */
#include "ffmpeg/convert/stream_copy.h"
#include "ffmpeg/convert/stream_copy_internal.h"

#include <algorithm>
#include <exception>

#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/format.hpp>
#include <boost/log/trivial.hpp>

#include "core/thread_pool.h"

namespace vantel {
namespace media {
namespace details {
namespace {

// Logs the end of a frame however it is left.
class end_line {
public:
    // Holds a reference, not a copy, so the string must outlive the object; run_framed's own
    // parameter does.
    explicit end_line(const std::string& description) : description_(description) {}
    ~end_line() { BOOST_LOG_TRIVIAL(info) << "End remux: " << description_; }

private:
    const std::string& description_;
};

// Must be called inside a catch handler: the bare throw rethrows the exception being handled, and
// with none being handled it calls std::terminate.
std::string exception_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Anything not derived from std::exception gets Boost's diagnostic text for the current
        // exception.
        return boost::current_exception_diagnostic_information(true);
    }
}

// The frame of every entry: the start line, the end line however `work` is left, and anything
// thrown logged with `failure` (its %1% the description, %2% the exception) and reported as
// (5, 0.0).
template <class Work>
void run_framed(const std::string& description, const char* failure,
                const remux::state_callback& notify, Work work) {
    BOOST_LOG_TRIVIAL(info) << "Start remux: " << description;
    try {
        // `end` lives inside the try, so unwinding destroys it before the handler runs: the end
        // line is logged before the error line.
        end_line end(description);
        work();
        // Returning here keeps the failure report below to the thrown case only; a normal run has
        // already reported through run_remux.
        return;
    } catch (...) {
        BOOST_LOG_TRIVIAL(error) << boost::format(failure) % description % exception_text();
    }
    remux::call_notify(notify, remux::failed, 0.0);
}

void run_remux(const boost::shared_ptr<Controller::Impl>& control,
               const remux_input_files& inputs, const std::string& output,
               const remux::state_callback& notify, const media_settings_ptr& settings) {
    const remux::State result = do_remux(control.get(), inputs, output, settings);
    // Only a complete copy reports progress 1.0; canceled and failed both report 0.0.
    remux::call_notify(notify, result, result == remux::done ? 1.0 : 0.0);
}

}  // namespace


std::string describe_audio_input(const std::string& input, const std::string& output) {
    return "<audio: " + input + "; output: " + output + "; >";
}

std::string describe_remux_inputs(const remux_input_files& inputs, const std::string& output) {
    std::string description =
        "<video: " + inputs.video_path + "; audio: " + inputs.audio_path + "; ";
    for (const remux_subtitle_entry& subtitle : inputs.subtitles)
        description += "subtitle: " + subtitle.path + "; ";
    return description + "output: " + output + "; >";
}

// Gives b's time minus a's time in seconds, each converted by its own time base: a = 90000 in
// 1/90000 (1.0 s) and b = 96000 in 1/48000 (2.0 s) give 1.0.
double rescale_pts_delta(std::int64_t a, std::int64_t b, AVRational tb_a, AVRational tb_b) {
    return static_cast<double>(b) * av_q2d(tb_b) - static_cast<double>(a) * av_q2d(tb_a);
}

void remux(const boost::shared_ptr<Controller::Impl>& control, const remux_input_files& inputs,
           const std::string& output, const remux::state_callback& notify,
           const media_settings_ptr& settings) {
    run_framed(describe_remux_inputs(inputs, output),
               "Cannot remux: %1%. Exception occurred: %2%", notify,
               [&] { run_remux(control, inputs, output, notify, settings); });
}

void remux_work(const boost::shared_ptr<Controller::Impl>& control,
                const remux_input_files& inputs, const std::string& output,
                const remux::state_callback& notify, const media_settings_ptr& settings) {
    // A null control is allowed and skips both state changes.
    if (control)
        control->set_running();
    remux(control, inputs, output, notify, settings);
    if (control)
        control->finish();
}

thread_pool& get_remux_pool() {
    // A function-local static: built once on the first call, thread-safely, and then shared by
    // every remux_async and convert_audio_async. Its size comes from the online processor count
    // through pool_size_leaving_one.
    static thread_pool pool(pool_size_leaving_one(sysconf(_SC_NPROCESSORS_ONLN)), {});
    return pool;
}

}  // namespace details

namespace remux {
namespace {

boost::shared_ptr<Controller> post_remux(const details::remux_input_files& inputs,
                                         const std::string& output, const state_callback& notify,
                                         const media_settings_ptr& settings) {
    thread_pool& pool = details::get_remux_pool();
    // Each queued copy gets its own control block, and the handle returned below is made from that
    // same block, so cancelling through the handle reaches this task.
    const boost::shared_ptr<Controller::Impl> control = Controller::create_impl();
    const media_settings_ptr copy = media_settings::create(settings);
    // Everything is captured by value, because the task runs later on a pool thread, when the
    // caller's arguments may be gone.
    pool.post([control, inputs, output, notify, copy] {
        details::remux_work(control, inputs, output, notify, copy);
    });
    return Controller::create(control);
}

}  // namespace

void convert_audio_sync(const boost::shared_ptr<Controller::Impl>& control,
                        const AVFormatContextPtr& opened, const std::string& input,
                        const std::string& output, const state_callback& notify,
                        const media_settings_ptr& settings) {
    // The inner frame reports the copy's own failures; this one catches what building the
    // inputs throws.
    details::run_framed(details::describe_audio_input(input, output),
                        "Cannot convert audio: %1%. Exception occurred: %2%", notify, [&] {
                            // No video, `input` as the audio, no subtitles, and missing audio not
                            // allowed. An empty `opened` leaves audio_input empty, and the copy
                            // then opens the path itself.
                            details::remux_input_files inputs({}, input, {}, 0);
                            inputs.audio_input = opened;
                            details::remux(control, inputs, output, notify, settings);
                        });
}

void convert_audio_sync(const boost::shared_ptr<Controller::Impl>& control,
                        const std::string& input, const std::string& output,
                        const state_callback& notify, const media_settings_ptr& settings,
                        const boost::shared_ptr<video_data>& /*picture*/) {
    convert_audio_sync(control, {}, input, output, notify, settings);
}

boost::shared_ptr<Controller> remux_async(const std::string& video_path,
                                          const std::string& audio_path,
                                          const std::string& output,
                                          const state_callback& notify,
                                          const media_settings_ptr& settings) {
    // No subtitles, and an audio file without sound fails the copy.
    return post_remux({video_path, audio_path, {}, 0}, output, notify, settings);
}

boost::shared_ptr<Controller> remux_async(
    const std::string& video_path, const std::string& audio_path,
    const std::vector<details::remux_subtitle_entry>& subtitles, const std::string& output,
    const media_settings_ptr& settings, const state_callback& notify, int allow_missing_audio) {
    return post_remux({video_path, audio_path, subtitles, allow_missing_audio}, output, notify,
                      settings);
}

boost::shared_ptr<Controller> convert_audio_async(const std::string& input,
                                                  const std::string& output,
                                                  const state_callback& notify,
                                                  const media_settings_ptr& settings,
                                                  const boost::shared_ptr<video_data>& /*picture*/) {
    // An empty video path makes this an audio-only copy, as in convert_audio_sync.
    return post_remux({{}, input, {}, 0}, output, notify, settings);
}

}  // namespace remux
}  // namespace media
}  // namespace vantel
