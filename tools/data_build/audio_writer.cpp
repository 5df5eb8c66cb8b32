/*
 * Turns synthesized float samples into sound file bytes and hands them to WriteOutput. WriteWav
 * builds a RIFF header followed by 16-bit little-endian samples. WriteOgg runs the libvorbis and
 * libogg encoding pipeline in chunks. Both read audio.samples as interleaved frames at kSynthRate.
 */
#include "audio_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "recipe.h"

namespace lumessa::datatool {

namespace {

// Little-endian, low byte first, as the RIFF format requires.
void Put16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Clamped to [-1, 1] and scaled by 32767, so -1 gives -32767 and 0.5 gives lround(16383.5) =
// 16384.
int16_t ToPcm(float s) {
  return int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

void WriteWav(const std::string& path, const TAudio& audio) {
  // Samples are counted across all channels, two bytes each.
  const uint32_t dataBytes = uint32_t(audio.samples.size() * 2);
  std::string out;
  out += "RIFF";
  // The RIFF size counts everything after this field: 4 bytes for WAVE, 24 for the fmt chunk and 8
  // for the data header, plus the samples.
  Put32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, uint32_t(audio.channels));
  Put32(out, kSynthRate);
  // Bytes per second, then bytes per frame; in stereo these are the rate times 4, and 4.
  Put32(out, uint32_t(kSynthRate * audio.channels * 2));
  Put16(out, uint32_t(audio.channels * 2));
  Put16(out, 16);
  out += "data";
  Put32(out, dataBytes);
  for (float s : audio.samples) Put16(out, uint16_t(ToPcm(s)));
  WriteOutput(path, out);
}

void WriteOgg(const std::string& path, const TAudio& audio, double quality) {
  vorbis_info info;
  vorbis_info_init(&info);
  // A refused quality leaves nothing else set up, so only the info is cleared before throwing.
  if (vorbis_encode_init_vbr(&info, audio.channels, kSynthRate, float(quality)) != 0) {
    vorbis_info_clear(&info);
    throw TSourceError(path + ": the Vorbis encoder refuses these settings");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "ENCODER", "lumessa-synth");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  // A fixed serial number: the same recipe always gives the same bytes.
  ogg_stream_init(&stream, 0x4C554D45);

  std::string out;
  ogg_page page;
  ogg_packet packet;
  auto writePage = [&] {
    out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
  };
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  // The three header packets are flushed onto their own pages before any audio page.
  ogg_stream_packetin(&stream, &headerCode);
  while (ogg_stream_flush(&stream, &page) != 0) writePage();

  const size_t frames = audio.Frames();
  constexpr size_t kChunk = 4096;
  bool done = false;
  // Feeds at most 4096 frames per pass; after the last chunk, one more pass with n = 0 tells the
  // encoder that the input has ended.
  for (size_t pos = 0; !done;) {
    const size_t n = std::min(kChunk, frames - pos);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, int(n));
      for (size_t i = 0; i < n; ++i)
        for (int ch = 0; ch < audio.channels; ++ch)
          buffer[ch][i] = audio.samples[(pos + i) * size_t(audio.channels) + size_t(ch)];
    }
    vorbis_analysis_wrote(&dsp, int(n));  // 0 marks the end of the stream
    pos += n;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          writePage();
          // The page carrying end-of-stream ends the loop; the n == 0 check below ends it as well
          // once the input is exhausted.
          if (ogg_page_eos(&page)) done = true;
        }
      }
    }
    if (n == 0) done = true;
  }
  while (ogg_stream_flush(&stream, &page) != 0) writePage();
  // Cleanup runs in the reverse order of setup.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  WriteOutput(path, out);
}

}  // namespace lumessa::datatool
