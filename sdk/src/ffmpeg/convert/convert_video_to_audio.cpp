/*
 * Runs one video-to-audio conversion as a queued job and makes it end with exactly one final
 * state. convert_video_to_audio_work wraps convert, which probes the input and refuses bad outputs
 * or unknown presets. It then either stream-copies through remux, with the muxer taken from the
 * preset, or hands over to transcode_audio. final_report sits between the job and the caller's
 * callback and notes whether a terminal state went out, so the wrapper can send failed when none
 * did. converter_pool is the process-wide pool that records unfinished jobs so shutdown_converter
 * can cancel them; jobs posted to a caller's thread_pool are not recorded there.
 */
#include "ffmpeg/convert/convert_video_to_audio.h"

#include <algorithm>
#include <mutex>
#include <set>

#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/format.hpp>
#include <boost/log/trivial.hpp>

#include "ffmpeg/convert/input_probe.h"
#include "ffmpeg/convert/part_file.h"
#include "ffmpeg/convert/stream_copy.h"
#include "ffmpeg/convert/transcode_audio.h"
#include "core/thread_pool.h"
#include "ffmpeg/media_request_pool.h"
#include "media/setting_keys.h"

namespace vantel {
namespace media {
namespace {

// Read once during static initialisation; the converter pool is sized from it when first used.
const long online_processors = sysconf(_SC_NPROCESSORS_ONLN);

// What stream copy reports, in the converter's codes: 6 and 5 are failures, higher codes
// are dropped.
struct RemuxNotifyAdapter {
    remux::state_callback notify;
    // Anything above unknown is swallowed. States from failed up to unknown arrive as failed, with
    // the value passed through unchanged.
    void operator()(remux::State state, double value) const {
        if (!notify || state > remux::unknown)
            return;
        notify(state >= remux::failed ? remux::failed : state, value);
    }
};

// Makes sure exactly one final state goes out, whatever the conversion ends with; an empty
// callback hears nothing.
class final_report {
public:
    explicit final_report(remux::state_callback notify) : notify_(std::move(notify)) {}

    remux::state_callback watching() {
        // Captures this, so the report must outlive every call of the returned callback;
        // convert_video_to_audio_work keeps the report alive until after convert returns.
        return [this](remux::State state, double value) {
            // Progress, pause and resume pass through without marking the report, so they never
            // stand in for a final state.
            if (state == remux::done || state == remux::canceled || state == remux::failed)
                sent_ = true;
            remux::call_notify(notify_, state, value);
        };
    }
    void send(remux::State state) {
        sent_ = true;
        // Final states sent this way carry 1.0 for done and 0.0 for anything else.
        remux::call_notify(notify_, state, state == remux::done ? 1.0 : 0.0);
    }
    [[nodiscard]] bool sent() const { return sent_; }

private:
    const remux::state_callback notify_;
    bool sent_ = false;
};

void convert(const boost::shared_ptr<Controller::Impl>& control, const std::string& input,
             const std::string& output, final_report& report,
             const media_settings_ptr& settings, bool allow_copy, const video_data_ptr& cover) {
    // Checked before opening, so a job canceled while still queued reports canceled without
    // touching the input.
    if (control->is_canceled()) {
        report.send(remux::canceled);
        return;
    }
    source_audio_info source;
    const probed_input opened = look_into_input(input, control, source);
    if (!opened.context) {
        // A failed open counts as canceled when the opening saw the flag or when the flag was set
        // by the time it returned.
        report.send(opened.canceled || control->is_canceled() ? remux::canceled : remux::failed);
        return;
    }
    BOOST_LOG_TRIVIAL(info) << boost::format("Converting video to audio: '%1%' -> '%2%") % input %
                                   output;
    if (const std::string refusal = output_refusal(output, opened.file); !refusal.empty()) {
        BOOST_LOG_TRIVIAL(warning) << boost::format("Cannot convert '%1%' to '%2%': %3%") % input %
                                          output % refusal;
        report.send(remux::failed);
        return;
    }
    // An absent preset passes here; only a present but unknown text fails. Without "preset",
    // should_stream_copy returns false, so the transcode path handles the request.
    if (settings->has(setting_keys::preset) && preset_from_name(settings->get(setting_keys::preset)) == preset_none) {
        BOOST_LOG_TRIVIAL(warning) << boost::format("Cannot convert '%1%': unknown preset '%2%'") %
                                          input % settings->get(setting_keys::preset);
        report.send(remux::failed);
        return;
    }
    if (should_stream_copy(source, *settings, allow_copy)) {
        const media_settings_ptr copy_settings = media_settings::create(settings);
        // The copy writes the preset's muxer: mp3, ogg, or ipod for m4a.
        copy_settings->set(setting_keys::output_format,
                           copy_output_format(preset_from_name(settings->get(setting_keys::preset))));
        remux::convert_audio_sync(control, opened.context, input, output,
                                  RemuxNotifyAdapter{report.watching()}, copy_settings);
        return;
    }
    // The state transcode_audio returns becomes the job's final report.
    report.send(transcode_audio(control, source, input, output, report.watching(), settings,
                                cover, opened));
}

// Runs one conversion on the calling thread, with the reports and guarantees of
// convert_video_to_audio.
void convert_video_to_audio_work(const boost::shared_ptr<Controller::Impl>& control,
                                 const std::string& input, const std::string& output,
                                 const remux::state_callback& notify,
                                 const media_settings_ptr& settings, bool allow_copy,
                                 const video_data_ptr& cover) {
    // A null control gets a private one, so the job still runs but nobody outside can cancel it.
    const boost::shared_ptr<Controller::Impl> block = control ? control : Controller::create_impl();
    block->set_running();
    final_report report(notify);
    try {
        // A null settings pointer is replaced by a newly created settings object, so convert
        // always has one to dereference.
        convert(block, input, output, report, settings ? settings : media_settings::create(),
                allow_copy, cover);
    } catch (...) {
        BOOST_LOG_TRIVIAL(warning) << boost::format("Cannot convert '%1%': %2%") % input %
                                          boost::current_exception_diagnostic_information();
    }
    try {
        // Runs even after convert threw, so a job that failed before reporting still ends with
        // failed. The second try keeps a throwing callback from escaping onto the pool thread.
        if (!report.sent())
            report.send(remux::failed);
    } catch (...) {
        BOOST_LOG_TRIVIAL(warning) << "The conversion's final report failed: "
                                   << boost::current_exception_diagnostic_information();
    }
    // Finish comes last, so the final report is made before the task reads as finished.
    block->finish();
}

// The process's converter: its pool, and the jobs not yet finished so that shutdown can cancel
// them. Lock order: mutex_, then the pool's own.
class converter_pool {
public:
    static converter_pool& instance() {
        static converter_pool pool;
        return pool;
    }

    ~converter_pool() { shutdown(); }

    boost::shared_ptr<Controller> start(const std::string& input, const std::string& output,
                                        const remux::state_callback& notify,
                                        const media_settings_ptr& settings, bool allow_copy,
                                        const video_data_ptr& cover) {
        const boost::shared_ptr<Controller::Impl> control = Controller::Impl::create();
        const media_settings_ptr copy = media_settings::create(settings);
        // Insert and post happen under one lock, so a concurrent shutdown either runs before the
        // job exists or sees it in the set and cancels it.
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.insert(control);
        try {
            // Capturing this relies on the pool being the function-local static, whose destructor
            // runs shutdown and so joins the threads.
            pool_.post([this, control, input, output, notify, copy, allow_copy, cover] {
                convert_video_to_audio_work(control, input, output, notify, copy, allow_copy,
                                            cover);
                // The job removes itself only after the work, final report included, has returned.
                std::lock_guard<std::mutex> lock(mutex_);
                jobs_.erase(control);
            });
        } catch (...) {
            // If post throws, the job will never run, so it is removed before the exception
            // reaches the caller.
            jobs_.erase(control);
            throw;
        }
        return Controller::create(control);
    }

    void shutdown() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only cancels; each job stays in the set until it removes itself on the way out.
            for (const auto& job : jobs_)
                job->cancel();
        }
        // Outside the lock: the finishing jobs take it on their way out.
        pool_.shutdown();
    }

private:
    converter_pool() : pool_(pool_size_leaving_one(online_processors)) {}

    std::mutex mutex_;
    std::set<boost::shared_ptr<Controller::Impl>> jobs_;  // guarded by mutex_
    // Declared last: destroyed first, so no job outlives the set it leaves.
    media_request_pool pool_;
};

}  // namespace

boost::shared_ptr<Controller> convert_video_to_audio(thread_pool& pool, const std::string& input,
                                                     const std::string& output,
                                                     const remux::state_callback& notify,
                                                     const media_settings_ptr& settings,
                                                     bool allow_copy, const video_data_ptr& cover) {
    const boost::shared_ptr<Controller::Impl> control = Controller::Impl::create();
    const media_settings_ptr copy = media_settings::create(settings);
    pool.post([control, input, output, notify, copy, allow_copy, cover] {
        convert_video_to_audio_work(control, input, output, notify, copy, allow_copy, cover);
    });
    return Controller::create(control);
}

boost::shared_ptr<Controller> convert_video_to_audio(const std::string& input,
                                                     const std::string& output,
                                                     const remux::state_callback& notify,
                                                     const media_settings_ptr& settings,
                                                     bool allow_copy, const video_data_ptr& cover) {
    return converter_pool::instance().start(input, output, notify, settings, allow_copy, cover);
}

void shutdown_converter() { converter_pool::instance().shutdown(); }

}  // namespace media
}  // namespace vantel
