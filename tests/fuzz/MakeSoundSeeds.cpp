// Writes the sound decoder's seed inputs: one short file of each kind libsndfile reads,
// and a few damaged ones. Usage: fuzz_sound_seeds FOLDER

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Creates one file in the given format and fills it with a short decaying tone. Returns false,
// with libsndfile's reason on stderr, if the file cannot be opened for that format.
bool Write(const std::filesystem::path& File, int Format, int Rate, int Channels, int Frames)
{
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = Channels;
    info.format = Format;
    SNDFILE* out = sf_open(File.c_str(), SFM_WRITE, &info);
    if (!out) {
        // There is no handle after a failed open, and a null one asks libsndfile for the error of
        // that last attempt.
        std::fprintf(stderr, "%s: %s\n", File.c_str(), sf_strerror(nullptr));
        return false;
    }
    // Samples are interleaved: 40 frames of 6 channels need 240 floats. The write call below
    // counts in frames, not samples.
    std::vector<float> samples(static_cast<std::size_t>(Frames * Channels));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(static_cast<double>(i) * 0.3) * std::exp(-static_cast<double>(i) / 200));
    sf_writef_float(out, samples.data(), Frames);
    // Closing completes the header and flushes the data, which main() relies on when it reads two
    // of these files back.
    sf_close(out);
    return true;
}

std::string Read(const std::filesystem::path& File)
{
    std::ifstream in(File, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    struct TSeed {
        const char* Name;
        int Format;
        int Rate;
        int Channels;
        int Frames;
    };
    const TSeed seeds[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 200},
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 11025, 1, 200},
        {"float-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, 100},
        {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 8000, 1, 505},
        {"ms-adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 8000, 2, 244},
        {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, 200},
        {"gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1, 320},
        {"extensible-6ch.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 96000, 6, 40},
        {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100, 1, 100},
        {"pcm16.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 22050, 1, 100},
        {"pcm16.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 8000, 1, 100},
        {"pcm16.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 8000, 1, 100},
        {"alac.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 8000, 1, 300},
        {"flac.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, 300},
        {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8000, 1, 300},
        {"opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 8000, 1, 300},
        {"layer3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 8000, 1, 600},
        {"voc.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_U8, 8000, 1, 100},
    };
    int status = 0;
    // A failed seed sets the exit status but does not stop the others.
    for (const TSeed& seed : seeds)
        if (!Write(dir / seed.Name, seed.Format, seed.Rate, seed.Channels, seed.Frames))
            status = 1;
    // Damaged: a cut header, a data chunk that claims the whole disk, a packet table
    // that runs off its end.
    const std::string wav = Read(dir / "pcm16.wav");
    // 40 bytes end right after the "data" tag of a plain 44-byte WAV header, before the chunk's
    // size.
    std::ofstream(dir / "cut.wav", std::ios::binary) << wav.substr(0, 40);
    std::string huge = wav;
    // Bytes 40 to 43 hold the data size, low byte first, so this claims 2147483647 bytes where 200
    // mono 16-bit frames take 400.
    if (huge.size() > 44)
        huge.replace(40, 4, "\xff\xff\xff\x7f");
    std::ofstream(dir / "huge-data.wav", std::ios::binary) << huge;
    std::string caf = Read(dir / "alac.caf");
    if (const auto pakt = caf.find("pakt"); pakt != std::string::npos && pakt + 12 < caf.size()) {
        // A CAF chunk has a 4-byte type, an 8-byte size with the high byte first, then its body.
        // With "pakt" at p and a size of 28, the body starts at p + 12 and its last byte is p +
        // 39.
        std::uint64_t size = 0;
        for (int i = 0; i < 8; ++i)
            size = size << 8 | static_cast<unsigned char>(caf[pakt + 4 + i]);
        // In the table's variable-length numbers a set high bit means another byte follows, so
        // 0xff at the end makes the last number run on past the chunk.
        if (pakt + 12 + size <= caf.size())
            caf[pakt + 12 + size - 1] = static_cast<char>(0xff);
    }
    std::ofstream(dir / "pakt-overrun.caf", std::ios::binary) << caf;
    return status;
}
