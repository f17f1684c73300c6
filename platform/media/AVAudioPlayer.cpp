/*
 * Decodes audio bytes to mono samples at AudioOutput::kRate and plays them against the run loop's
 * clock. A player hands its samples to addClip, which feeds two separate mixes: the live voices
 * that the SDL callback pulls block by block, and, when an output path is set, a growing buffer
 * that flush writes as a WAV file. The player's timer, not the sound device, decides when a clip
 * has ended, so looping and the delegate call work without a device. Mix and Live each have a
 * mutex; where both are held, Mix's is taken first.
 */
#include "AVAudioPlayer.h"

#include "NSLog.h"
#include "NSPaths.h"
#include "RunLoop.h"

#include "SdlLibrary.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

const char* const AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
const char* const AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
const char* const AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";

Ref<AVAudioSession> AVAudioSession::sharedInstance() {
    static Ref<AVAudioSession> s = make<AVAudioSession>();
    return s;
}

namespace {
// Interleaved frames to one channel at the output rate (linear interpolation).
std::vector<float> toOutput(const std::vector<float>& interleaved, int channels, long rate) {
    std::vector<float> mono;
    if (channels <= 0 || rate <= 0) return mono;
    size_t frames = interleaved.size() / channels;
    std::vector<float> m(frames);
    for (size_t i = 0; i < frames; ++i) {
        float s = 0;
        for (int c = 0; c < channels; ++c) s += interleaved[i * channels + c];
        m[i] = s / channels;
    }
    if (rate == AudioOutput::kRate) return m;
    size_t outFrames = size_t(double(frames) * AudioOutput::kRate / rate);
    mono.resize(outFrames);
    for (size_t i = 0; i < outFrames; ++i) {
        double pos = double(i) * rate / AudioOutput::kRate;
        size_t a = size_t(pos);
        double f = pos - a;
        // Output frame 3 of an 11025 Hz source lies at 1.5, so it is half m[1] and half m[2]. The
        // last source frame has no right neighbour, so its own level is held instead of fading to
        // zero.
        float x = a < frames ? m[a] : 0, y = a + 1 < frames ? m[a + 1] : x;
        mono[i] = float(x + (y - x) * f);
    }
    return mono;
}

// Lets libsndfile read a string in memory. The bytes are borrowed, so the string must outlive the
// SNDFILE. memSeek clamps pos to the size, which keeps the remaining count in memRead from going
// negative.
struct MemFile {
    const std::string* bytes;
    sf_count_t pos = 0;
};
sf_count_t memLength(void* u) { return sf_count_t(static_cast<MemFile*>(u)->bytes->size()); }
sf_count_t memSeek(sf_count_t off, int whence, void* u) {
    auto* m = static_cast<MemFile*>(u);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : sf_count_t(m->bytes->size());
    m->pos = std::clamp<sf_count_t>(base + off, 0, sf_count_t(m->bytes->size()));
    return m->pos;
}
sf_count_t memRead(void* ptr, sf_count_t count, void* u) {
    auto* m = static_cast<MemFile*>(u);
    sf_count_t n = std::min<sf_count_t>(count, sf_count_t(m->bytes->size()) - m->pos);
    std::memcpy(ptr, m->bytes->data() + m->pos, size_t(n));
    m->pos += n;
    return n;
}
sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memTell(void* u) { return static_cast<MemFile*>(u)->pos; }

bool decodeWithSndfile(const std::string& bytes, std::vector<float>& out) {
    MemFile mf{&bytes};
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &mf);
    if (!f) return false;
    std::vector<float> data(size_t(info.frames) * info.channels);
    sf_count_t got = sf_readf_float(f, data.data(), info.frames);
    sf_close(f);
    data.resize(size_t(std::max<sf_count_t>(0, got)) * info.channels);
    out = toOutput(data, info.channels, info.samplerate);
    return !out.empty();
}

bool decodeWithMpg123(const std::string& bytes, std::vector<float>& out) {
    static bool inited = (mpg123_init(), true);
    (void)inited;
    int err = 0;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) return false;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears mpg123's list of output formats, then allows 32-bit float alone, so buf can be read
    // as floats. The rate stays the file's own; toOutput converts it.
    mpg123_format_none(h);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    std::vector<float> data;
    long rate = 0;
    int channels = 0, enc = 0;
    if (mpg123_open_feed(h) == MPG123_OK) {
        std::vector<unsigned char> buf(16384);
        size_t done = 0;
        // All input is fed in this first call; the later ones pass none and drain what is decoded,
        // up to 4096 floats a round.
        int r = mpg123_decode(h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), buf.data(), buf.size(), &done);
        while (true) {
            if (r == MPG123_NEW_FORMAT) mpg123_getformat(h, &rate, &channels, &enc);
            const float* f = reinterpret_cast<const float*>(buf.data());
            // Stored before the end test, since the call that ends the loop may still have
            // delivered samples. NEED_MORE is the normal end, as no more input will come.
            data.insert(data.end(), f, f + done / sizeof(float));
            if (r == MPG123_ERR || r == MPG123_NEED_MORE) break;
            r = mpg123_decode(h, nullptr, 0, buf.data(), buf.size(), &done);
        }
    }
    mpg123_delete(h);
    if (data.empty() || !rate || !channels) return false;
    out = toOutput(data, channels, rate);
    return !out.empty();
}

// The recording behind the output file. Each entry in clips has its own samples and volume, so
// cutClip can subtract one clip from the sum.
struct Mix {
    std::mutex mutex;
    std::string path;
    std::vector<float> samples;
    double origin = -1;   // clock time of sample 0
    double busyUntil = 0; // clock time the last clip ends
    struct Clip { unsigned long id; double start; size_t at, length; std::vector<float> samples; float volume; };
    std::vector<Clip> clips; // clips still sounding, which a stop may cut
    unsigned long nextId = 1;
};
Mix& mix() {
    static Mix m;
    return m;
}

// Clips sounding on the device: each plays from its start to its end, then is dropped.
// The device is open only while clips sound (and a moment after): an open device's thread
// wakes for every block, silent or not. `wanted`, `device` and `idleCheck` are the main
// thread's; `on` and `voices` are shared with the device's callback under the mutex.
struct Live {
    std::mutex mutex;
    bool on = false;
    bool wanted = false;
    unsigned device = 0;
    RunLoop::TimerId idleCheck = 0;
    struct Voice { unsigned long id; std::vector<float> samples; float volume; size_t pos = 0; };
    std::vector<Voice> voices;
};
Live& live() {
    static Live l;
    return l;
}
// Seconds of silence after which the device is closed.
constexpr double kDeviceIdleSeconds = 2.0;

void SDLCALL liveCallback(void*, Uint8* stream, int len) {
    AudioOutput::mixLive(reinterpret_cast<float*>(stream), len / int(sizeof(float)));
}

bool openSdlDevice(std::string& why) {
    auto& l = live();
    const SdlLibrary* sdl = SdlLibrary::load(&why);
    if (!sdl) return false;
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = sdl->GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = AudioOutput::kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = liveCallback;
    // The final 0 allows no changes of format, so SDL converts for the hardware and the callback
    // gets mono floats at kRate. A block of 1024 frames lasts about 46 ms.
    SDL_AudioDeviceID dev = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!dev) {
        why = sdl->GetError();
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    l.device = dev;
    sdl->PauseAudioDevice(dev, 0);
    return true;
}

// Must not be called with l.mutex held: closing waits for a running callback, which takes that
// mutex in mixLive.
void closeSdlDevice() {
    auto& l = live();
    if (!l.device) return;
    const SdlLibrary* sdl = SdlLibrary::load();
    sdl->CloseAudioDevice(l.device);
    l.device = 0;
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
}

// While the device is open: closes it once nothing has sounded for a while.
void checkDeviceIdle() {
    auto& l = live();
    RunLoop::main().cancel(l.idleCheck);
    l.idleCheck = 0;
    if (!l.device) return;
    // Closes at the first check that finds no voices. With checks at 2 and 4 seconds and the last
    // clip over at 3.5, the device closes at 4.
    if (AudioOutput::liveClipCount() == 0) {
        closeSdlDevice();
        return;
    }
    l.idleCheck = RunLoop::main().schedule(kDeviceIdleSeconds, checkDeviceIdle);
}

// Main thread: a clip starts; the device opens again if it was closed for silence.
void wakeDevice() {
    auto& l = live();
    // A wake posted from another thread may run after closeDevice; wanted then keeps the device
    // closed.
    if (!l.wanted) return;
    if (!l.device) {
        std::string why;
        if (!openSdlDevice(why)) {
            NSLog("AudioOutput: no sound device (%s)", why.c_str());
            return;
        }
    }
    if (!l.idleCheck) l.idleCheck = RunLoop::main().schedule(kDeviceIdleSeconds, checkDeviceIdle);
}

void liveAdd(const std::vector<float>& samples, unsigned long id, float volume) {
    auto& l = live();
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        if (!l.on) return;
        l.voices.push_back({id, samples, volume});
    }
    // Runs after the lock is released, since a device opened here starts calling mixLive, which
    // needs it. Device and timer belong to the loop thread, so other threads post the wake.
    if (RunLoop::main().isLoopThread()) wakeDevice();
    else RunLoop::main().post(wakeDevice);
}
void liveCut(unsigned long id) {
    auto& l = live();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.voices.erase(std::remove_if(l.voices.begin(), l.voices.end(), [&](auto& v) { return v.id == id; }), l.voices.end());
}
} // namespace

void AudioOutput::enableLiveMix(bool on) {
    auto& l = live();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.on = on;
    if (!on) l.voices.clear();
}

void AudioOutput::mixLive(float* out, int frames) {
    auto& l = live();
    std::lock_guard<std::mutex> lock(l.mutex);
    std::fill(out, out + std::max(0, frames), 0.0f);
    for (auto& v : l.voices) {
        // pos carries over between calls: with blocks of 1024, a clip of 2500 samples gives 1024,
        // 1024 and 452, and is dropped in the third call.
        for (int i = 0; i < frames && v.pos < v.samples.size(); ++i, ++v.pos)
            out[i] = std::clamp(out[i] + v.samples[v.pos] * v.volume, -1.0f, 1.0f);
    }
    l.voices.erase(std::remove_if(l.voices.begin(), l.voices.end(), [](auto& v) { return v.pos >= v.samples.size(); }),
                   l.voices.end());
}

size_t AudioOutput::liveClipCount() {
    auto& l = live();
    std::lock_guard<std::mutex> lock(l.mutex);
    return l.voices.size();
}

bool AudioOutput::openDevice() {
    auto& l = live();
    if (l.wanted) return true;
    // Opened once here, so that a missing device is said at the start; then it is closed
    // while nothing sounds.
    std::string why;
    if (!openSdlDevice(why)) {
        NSLog("AudioOutput: no sound device (%s)", why.c_str());
        return false;
    }
    l.wanted = true;
    enableLiveMix(true);
    l.idleCheck = RunLoop::main().schedule(kDeviceIdleSeconds, checkDeviceIdle);
    return true;
}

void AudioOutput::closeDevice() {
    auto& l = live();
    if (!l.wanted) return;
    // Cleared first so that a pending wakeDevice does nothing. The device is then closed before
    // enableLiveMix takes the mutex.
    l.wanted = false;
    RunLoop::main().cancel(l.idleCheck);
    l.idleCheck = 0;
    closeSdlDevice();
    enableLiveMix(false);
}

bool AudioOutput::isDeviceOpen() { return live().wanted; }
bool AudioOutput::isDeviceSounding() { return live().device != 0; }

void AudioOutput::setOutputFile(const std::string& path) {
    auto& m = mix();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.path = path;
}

const std::string& AudioOutput::outputFile() { return mix().path; }

unsigned long AudioOutput::addClip(const std::vector<float>& samples, double startTime, float volume) {
    auto& m = mix();
    std::lock_guard<std::mutex> lock(m.mutex);
    unsigned long id = m.nextId++;
    liveAdd(samples, id, volume);
    if (m.path.empty()) return id;
    // Clips that have ended can no longer be cut.
    m.clips.erase(std::remove_if(m.clips.begin(), m.clips.end(),
                                 [&](auto& c) { return c.start + double(c.length) / kRate < startTime; }),
                  m.clips.end());
    if (m.origin < 0) m.origin = startTime;
    // Silence between clips is kept up to one second, so a long idle time adds no bulk.
    if (startTime > m.busyUntil + 1 && !m.samples.empty()) m.origin += startTime - (m.busyUntil + 1);
    // With origin 0, busyUntil 3 and a start at 10, the origin has just moved to 6, so the clip
    // lands 4 seconds in, one second after the earlier sound. Clips recorded before keep their own
    // position.
    size_t at = size_t(std::max(0.0, (startTime - m.origin) * kRate));
    if (m.samples.size() < at + samples.size()) m.samples.resize(at + samples.size(), 0);
    for (size_t i = 0; i < samples.size(); ++i) m.samples[at + i] = std::clamp(m.samples[at + i] + samples[i] * volume, -1.0f, 1.0f);
    m.clips.push_back({id, startTime, at, samples.size(), samples, volume});
    m.busyUntil = std::max(m.busyUntil, startTime + double(samples.size()) / kRate);
    return id;
}

void AudioOutput::cutClip(unsigned long clip, double until) {
    liveCut(clip);
    auto& m = mix();
    std::lock_guard<std::mutex> lock(m.mutex);
    for (auto it = m.clips.begin(); it != m.clips.end(); ++it) {
        if (it->id != clip) continue;
        // A clip started at 5 and cut at 5.5 keeps 11025 samples; one cut before its start keeps
        // none. If keep reaches the length, only the entry is removed.
        size_t keep = size_t(std::max(0.0, (until - it->start) * kRate));
        if (keep < it->length) {
            // Take out only this clip's part that was not heard.
            for (size_t i = keep; i < it->length && it->at + i < m.samples.size(); ++i)
                m.samples[it->at + i] = std::clamp(m.samples[it->at + i] - it->samples[i] * it->volume, -1.0f, 1.0f);
            // Works out the end of all sound again, counting this clip up to until, because
            // addClip measures silence from there. A lone clip from 5 to 8 cut at 6 gives 6. The
            // min stops a cut from moving the end later.
            double end = 0;
            for (auto& c : m.clips) end = std::max(end, c.id == clip ? until : c.start + double(c.length) / kRate);
            m.busyUntil = std::min(m.busyUntil, std::max(end, it->start));
        }
        m.clips.erase(it);
        return;
    }
}

bool AudioOutput::flush() {
    auto& m = mix();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.path.empty()) return false;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The whole recording is written each time. Path is replaced by a rename after the new file is
    // closed, so a reader does not meet it half written.
    std::string tmp = m.path + ".part";
    SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    sf_writef_float(f, m.samples.data(), sf_count_t(m.samples.size()));
    sf_close(f);
    return std::rename(tmp.c_str(), m.path.c_str()) == 0;
}

void AudioOutput::resetForTests() {
    auto& m = mix();
    std::lock_guard<std::mutex> lock(m.mutex);
    // nextId is left running, so an id from before the reset does not match a later clip. The live
    // mix also stays on or off as it was.
    m.path.clear();
    m.samples.clear();
    m.clips.clear();
    m.origin = -1;
    m.busyUntil = 0;
    auto& l = live();
    std::lock_guard<std::mutex> liveLock(l.mutex);
    l.voices.clear();
}

Ref<AVAudioPlayer> AVAudioPlayer::playerWithContentsOfFile_error(const std::string& path, std::string* error) {
    auto bytes = readFileContents(path);
    if (!bytes) {
        if (error) *error = "The file \"" + path + "\" could not be read.";
        return nullptr;
    }
    return playerWithData_error(*bytes, error);
}

Ref<AVAudioPlayer> AVAudioPlayer::playerWithData_error(const std::string& bytes, std::string* error) {
    auto p = make<AVAudioPlayer>();
    // mpg123 is tried when libsndfile yields no samples. Data that decodes to nothing counts as a
    // failure, so a player made here has a duration above zero.
    if (!decodeWithSndfile(bytes, p->m_samples) && !decodeWithMpg123(bytes, p->m_samples)) {
        if (error) *error = "The audio data could not be decoded.";
        return nullptr;
    }
    return p;
}

// Letting go of the last reference cuts a sounding clip, so the caller must hold the player for as
// long as it should be heard.
AVAudioPlayer::~AVAudioPlayer() {
    if (m_timer) {
        RunLoop::main().cancel(m_timer);
        AudioOutput::cutClip(m_clip, RunLoop::main().now());
        AudioOutput::flush();
    }
}

bool AVAudioPlayer::play() {
    if (m_timer) return true;
    m_startedAt = RunLoop::main().now();
    // The volume is taken as it is now; a setVolume during the clip is heard from the next play or
    // loop on.
    m_clip = AudioOutput::addClip(m_samples, m_startedAt, m_volume);
    // The timer does not keep the player alive. Once it fires, self holds the player through the
    // delegate call, which may drop the last other reference.
    Weak<AVAudioPlayer> weak = selfRef<AVAudioPlayer>();
    m_timer = RunLoop::main().schedule(duration(), [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Must be cleared before play() is called again, which would otherwise return at once as
        // already playing.
        self->m_timer = 0;
        AudioOutput::flush();
        // m_loops counts the repeats left: 2 gives three plays, and a negative number repeats
        // until stop(). The delegate is told after the last one.
        if (self->m_loops != 0) {
            if (self->m_loops > 0) --self->m_loops;
            self->play();
            return;
        }
        if (auto d = self->delegate()) d->audioPlayerDidFinishPlaying_successfully(self.get(), true);
    });
    return true;
}

// The position is not kept, so the next play() starts at the first sample. The delegate is not
// called, as the cancelled timer is what would call it.
void AVAudioPlayer::stop() {
    if (!m_timer) return;
    RunLoop::main().cancel(m_timer);
    m_timer = 0;
    AudioOutput::cutClip(m_clip, RunLoop::main().now());
    AudioOutput::flush();
}
