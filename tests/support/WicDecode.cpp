/*
 * Decodes a picture held in memory through a chain of WIC objects: stream, decoder, first frame,
 * format converter. The converter brings whatever the file stores to one of two pixel layouts, so
 * callers can compare bytes directly. A failing step ends the call with a text instead of a
 * picture.
 */
#include "tests/support/WicDecode.h"

#include <wincodec.h>

#include "shared/Handles.h"

namespace wictest {

std::variant<Decoded, std::string> Decode(const std::vector<std::uint8_t>& file, bool grey) {
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid()))) {
    return std::string("no WIC factory");
  }
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  // Each step uses the object made by the one before, so the first failure stops the chain. The
  // stream reads the caller's bytes in place, without copying them.
  if (FAILED(factory->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Put())) ||
      FAILED(decoder->GetFrame(0, frame.Put())) || FAILED(factory->CreateFormatConverter(converter.Put())) ||
      FAILED(converter->Initialize(frame.Get(), grey ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat24bppBGR,
                                   WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
    return std::string("WIC did not decode the file");
  }
  Decoded out;
  if (FAILED(decoder->GetContainerFormat(&out.Container))) return std::string("WIC named no container");
  converter->GetSize(&out.Width, &out.Height);
  out.Channels = grey ? 1 : 3;
  // Rows are packed: 5 pixels of BGR take 15 bytes, not 16 as in a bitmap file.
  const UINT stride = out.Width * out.Channels;
  out.Pixels.assign(std::size_t{stride} * out.Height, 0);
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(out.Pixels.size()), out.Pixels.data()))) {
    return std::string("WIC did not give the pixels");
  }
  return out;
}

}  // namespace wictest
