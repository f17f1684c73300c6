#pragma once
// Mono 16-bit WAV clips for the audio tests: one written at a constant level, one read back whole.
#include <sndfile.h>

#include <string>
#include <vector>

inline std::string writeClip(const std::string& path, float level, double seconds, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> s(size_t(seconds * rate), level);
    sf_writef_float(f, s.data(), sf_count_t(s.size()));
    sf_close(f);
    return path;
}

inline std::vector<float> readAll(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> s(size_t(info.frames));
    sf_readf_float(f, s.data(), info.frames);
    sf_close(f);
    return s;
}
