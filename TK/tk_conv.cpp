/*
 * Runs long work as repeated steps that the owner can stop between steps. It hands over the result
 * through a mutex-guarded handshake: the owner may hold the result back while the work waits to
 * write it. The converter built on this keeps the source, destination and log file paths. It takes
 * them from a profile's generic section only after checking that profile, writes them back as full
 * paths, and refuses a destination that is itself a settings file. Checks throw tk_exception
 * before any member changes.
 */
#include "TK/tk_conv.h"

#include <chrono>
#include <thread>

#include "TK/tk_except.h"
#include "TK/tk_log.h"
#include "TK/tk_prof.h"
#include "TK/tk_texts.h"
#include "TK/tk_utils.h"
#include "platform/plat_files.h"

tk_thread_functor::~tk_thread_functor() = default;

// The stop flag is read before each step, so a step already running always completes. finish runs
// only when is_done turns true; the base is_done never does, so a plain functor ends only through
// request_stop.
void tk_thread_functor::run() {
    while (!is_done()) {
        if (stop_requested()) return;
        step();
    }
    finish();
}

void tk_thread_functor::request_stop() {
    {
        // The flag is stored under the mutex so that a begin_result that has just seen it false,
        // and is about to wait, cannot miss the notification below.
        std::lock_guard<std::mutex> lock(result_mutex_);
        stop_.store(true);
    }
    result_cv_.notify_all();
}

void tk_thread_functor::hold_result() {
    std::unique_lock<std::mutex> lock(result_mutex_);
    // The hold is marked before waiting, so a begin_result arriving meanwhile also waits; the wait
    // only lets a result already being written finish.
    held_ = true;
    result_cv_.wait(lock, [&] { return !writing_; });
}

void tk_thread_functor::release_result() {
    {
        std::lock_guard<std::mutex> lock(result_mutex_);
        held_ = false;
    }
    result_cv_.notify_all();
}

bool tk_thread_functor::begin_result() {
    std::unique_lock<std::mutex> lock(result_mutex_);
    // Waits while the owner holds the result; a stop ends the wait and wins even when the hold is
    // gone as well.
    result_cv_.wait(lock, [&] { return !held_ || stop_.load(); });
    if (stop_.load()) return false;
    writing_ = true;
    return true;
}

void tk_thread_functor::end_result() {
    {
        std::lock_guard<std::mutex> lock(result_mutex_);
        writing_ = false;
    }
    result_cv_.notify_all();
}

bool tk_thread_functor::is_done() { return false; }

void tk_thread_functor::step() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

void tk_thread_functor::finish() {}

tk_converter::tk_converter() { tk_log::write(2, "tk_converter::ctor"); }

tk_converter::~tk_converter() = default;

bool tk_converter::load_profile(const tk_profile& profile) {
    tk_log::write(1, "tk_converter::load_profile");
    check_profile(profile);
    take_profile(profile);
    return true;
}

// An empty value keeps the member as it was. The log file goes through use_logfile because
// check_profile has already passed it.
void tk_converter::take_profile(const tk_profile& profile) {
    const std::string section = tk_text(tk_txt_generic_section);
    std::string value = profile.get_value(section, tk_text(tk_txt_key_src));
    if (!value.empty()) source = value;
    value = profile.get_value(section, tk_text(tk_txt_key_dest));
    if (!value.empty()) destination = value;
    value = profile.get_value(section, tk_text(tk_txt_key_logfile));
    if (!value.empty()) use_logfile(value);
}

void tk_converter::check_profile(const tk_profile& profile) {
    check_logfile(profile.get_value(tk_text(tk_txt_generic_section), tk_text(tk_txt_key_logfile)));
}

std::vector<std::string> tk_converter::profile_keys() const {
    return {tk_text(tk_txt_key_src), tk_text(tk_txt_key_dest), tk_text(tk_txt_key_logfile)};
}

void tk_converter::read_settings_file(tk_profile& profile, const std::string& path) const {
    // A file that sets nothing (empty, comments only, another program's
    // sections, a document) would otherwise convert as if no profile were
    // given: the default destination would be overwritten without a word.
    const std::string section = tk_text(tk_txt_generic_section);
    // Returns at the first key with a value; a file that fails to load and one that sets no key
    // both end in the same error.
    if (profile.load(path))
        for (const std::string& key : profile_keys())
            if (!profile.get_value(section, key).empty()) return;
    throw tk_exception(tk_text(tk_txt_profile_no_section, path), tk_level_error);
}

void tk_converter::check_destination(const std::string& destination) const {
    common_check_dest(destination, source);
    // Only a regular file is there to look at now: anything else was refused above.
    if (plat_reading_kind(destination) != plat_path_kind::regular) return;
    tk_profile profile;
    try {
        // Not being a settings file is the wanted outcome here, so its exception means the
        // destination passes.
        read_settings_file(profile, destination);
    } catch (const tk_exception&) {
        return;  // no settings file
    }
    throw tk_exception(common_dest_messages[dest_msg_is_profile], tk_level_error);
}

bool tk_converter::store_profile(tk_profile& profile) {
    tk_log::write(2, "tk_converter::store_profile");
    const std::string section = tk_text(tk_txt_generic_section);
    // Full paths: a profile is used from other folders than the one it was saved in.
    profile.set_value(section, tk_text(tk_txt_key_src), tk_full_path(source));
    profile.set_value(section, tk_text(tk_txt_key_dest), tk_full_path(destination));
    profile.set_value(section, tk_text(tk_txt_key_logfile), tk_full_path(log_file));
    return true;
}

void tk_converter::check_logfile(const std::string& path) {
    if (!path.empty())
        tk_check_writable_file(path, tk_text(tk_txt_logfile_read_only), tk_text(tk_txt_logfile_path),
                               tk_text(tk_txt_logfile_not_file));
}

void tk_converter::set_logfile(const std::string& path) {
    tk_log::write(1, "tk_convertor::set_logfile(%s)", path.c_str());
    // check_logfile throws for a refused path, so then neither the kept name nor the log changes.
    check_logfile(path);
    use_logfile(path);
}

void tk_converter::use_logfile(const std::string& path) {
    log_file = path;
    // An empty path clears the kept name but leaves any existing log as it is.
    if (path.empty()) return;
    // Neither program creates the log; without an instance the name is only kept.
    if (tk_log* log = tk_log::find()) {
        log->set_name(path.c_str());
        log->set_enabled(true);
    }
}
