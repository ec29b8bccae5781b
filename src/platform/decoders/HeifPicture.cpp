#include "decoders/HeifPicture.h"

#include <dlfcn.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "colour/NclxProfile.h"
#include "decoders/HeifItems.h"
#include "decoders/PictureFile.h"
#include "graphics/Bitmap.h"
#include "graphics/Errors.h"

namespace {

// The brands of still HEIF and AVIF pictures (and image sequences, whose primary image is read).
constexpr const char* kHeifBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                       "mif1", "msf1", "avif", "avis", "mif2"};

bool IsHeifBrand(const std::uint8_t* brand) {
  for (const char* known : kHeifBrands) {
    if (std::memcmp(brand, known, 4) == 0) return true;
  }
  return false;
}

// A phone photo is a few megabytes; a file of more than this is not read into memory at all.
constexpr std::uint64_t kMostHeifFileBytes = std::uint64_t{256} << 20;

// A grid's tiles are items of the file: the largest picture a bitmap holds in tiles of 256 x 256
// (phones write 512 x 512), and room for thumbnails and metadata. libheif parses that many in
// about a second, twenty thousand in fifteen.
constexpr std::uint32_t kMostHeifItems = TBitmap::kMaxPixelBytes / 4 / (256 * 256) + 64;

// libheif is opened the first time a HEIF picture is read, not when the program starts: it brings
// its HEVC and AV1 codecs, a dozen libraries that every run would otherwise load and relocate,
// though few read a phone photo. The functions the reader calls, looked up in it by name.
constexpr const char* kLibheif = "libheif.so.1";
#define VIGNEL_HEIF_FUNCTIONS(X)                  \
  X(heif_context_alloc)                           \
  X(heif_context_free)                            \
  X(heif_context_read_from_memory_without_copy)   \
  X(heif_context_get_primary_image_handle)        \
  X(heif_image_handle_release)                    \
  X(heif_image_handle_get_width)                  \
  X(heif_image_handle_get_height)                 \
  X(heif_image_handle_get_color_profile_type)     \
  X(heif_image_handle_get_raw_color_profile_size) \
  X(heif_image_handle_get_raw_color_profile)      \
  X(heif_image_handle_get_nclx_color_profile)     \
  X(heif_nclx_color_profile_free)                 \
  X(heif_decoding_options_alloc)                  \
  X(heif_decoding_options_free)                   \
  X(heif_decode_image)                            \
  X(heif_image_release)                           \
  X(heif_image_get_width)                         \
  X(heif_image_get_height)                        \
  X(heif_image_get_plane_readonly)

struct Libheif {
#define VIGNEL_HEIF_POINTER(name) decltype(&::name) name = nullptr;
  VIGNEL_HEIF_FUNCTIONS(VIGNEL_HEIF_POINTER)
#undef VIGNEL_HEIF_POINTER
  std::string failure;  // why it could not be opened; empty once it is
};

// libheif, opened once for the process and never closed (its codecs register themselves for
// good); throws, naming the file, when it is not there.
const Libheif& OpenLibheif(const std::string& fileName) {
  static Libheif library;
  static std::once_flag opened;
  std::call_once(opened, [] {
    void* handle = ::dlopen(kLibheif, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      library.failure = why != nullptr ? why : kLibheif;
      return;
    }
#define VIGNEL_HEIF_LOOKUP(name)                                              \
  library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (library.name == nullptr && library.failure.empty())                     \
    library.failure = std::string(kLibheif) + " has no " #name;
    VIGNEL_HEIF_FUNCTIONS(VIGNEL_HEIF_LOOKUP)
#undef VIGNEL_HEIF_LOOKUP
  });
  if (!library.failure.empty())
    throw Exception(fileName + " cannot be read: HEIF and AVIF pictures need libheif (" +
                    library.failure + ")");
  return library;
}

// libheif's objects, each given back by its own function.
struct ContextFree {
  const Libheif* heif;
  void operator()(heif_context* context) const {
    if (context) heif->heif_context_free(context);
  }
};
struct HandleFree {
  const Libheif* heif;
  void operator()(heif_image_handle* handle) const {
    if (handle) heif->heif_image_handle_release(handle);
  }
};
struct ImageFree {
  const Libheif* heif;
  void operator()(heif_image* image) const { heif->heif_image_release(image); }
};
struct OptionsFree {
  const Libheif* heif;
  void operator()(heif_decoding_options* options) const {
    heif->heif_decoding_options_free(options);
  }
};

// A colour channel with alpha a laid on white, rounded.
std::uint32_t OnWhite(std::uint32_t channel, std::uint32_t alpha) {
  return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

}  // namespace

bool IsHeifSignature(const std::uint8_t* data, std::size_t size) {
  // A box: 4-byte big-endian size, "ftyp", the major brand, a minor version, compatible brands.
  if (size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  const std::uint32_t boxSize = std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 |
                                std::uint32_t{data[2]} << 8 | data[3];
  if (boxSize < 16) return false;
  if (IsHeifBrand(data + 8)) return true;
  // The major brand may be something else with a HEIF brand among the compatible ones.
  const std::size_t end = std::min<std::size_t>(size, boxSize);
  for (std::size_t at = 16; at + 4 <= end; at += 4) {
    if (IsHeifBrand(data + at)) return true;
  }
  return false;
}

namespace {

// libheif through the picture pipeline. The file's bytes are read once, through the open file,
// and handed to libheif as memory.
class HeifDecoder final : public PictureDecoder {
 public:
  explicit HeifDecoder(PictureFile& file) : file_(file) {}

  PictureHeader Header() override {
    if (file_.Size() > kMostHeifFileBytes)
      throw Exception(file_.Name() + " cannot be read as HEIF: the file is larger than " +
                      std::to_string(kMostHeifFileBytes >> 20) + " MiB");
    file_.Rewind();
    data_ = file_.ReadAll(kMostHeifFileBytes);
    if (const std::uint32_t items = HeifItemCount(data_.data(), data_.size());
        items > kMostHeifItems)
      throw Exception(file_.Name() + " cannot be read as HEIF: it lists " + std::to_string(items) +
                      " images (a grid's tiles among them); at most " +
                      std::to_string(kMostHeifItems) + " are read");
    heif_ = &OpenLibheif(file_.Name());
    context_ =
        std::unique_ptr<heif_context, ContextFree>(heif_->heif_context_alloc(), ContextFree{heif_});
    if (!context_) throw EOutOfMemory();
    heif_error error = heif_->heif_context_read_from_memory_without_copy(
        context_.get(), data_.data(), data_.size(), nullptr);
    if (error.code != heif_error_Ok) throw Unreadable(error);
    heif_image_handle* rawHandle = nullptr;
    error = heif_->heif_context_get_primary_image_handle(context_.get(), &rawHandle);
    if (error.code != heif_error_Ok) throw Unreadable(error);
    handle_ = std::unique_ptr<heif_image_handle, HandleFree>(rawHandle, HandleFree{heif_});

    PictureHeader header;
    // The size as displayed, rotation included: libheif turns the picture itself, so it comes
    // upright to the sink.
    header.StoredWidth = heif_->heif_image_handle_get_width(handle_.get());
    header.StoredHeight = heif_->heif_image_handle_get_height(handle_.get());
    if (header.StoredWidth <= 0 || header.StoredHeight <= 0)
      throw Exception(file_.Name() + " cannot be read as HEIF: the picture has no size");
    // libheif holds the decoded planes (up to 6 bytes a pixel at 10 bits without subsampling) and
    // its RGBA picture while the bitmap is filled.
    header.LibraryBytes = std::int64_t{header.StoredWidth} * header.StoredHeight * (6 + 4);
    header.FileBytes = file_.Size();
    const heif_color_profile_type profileType =
        heif_->heif_image_handle_get_color_profile_type(handle_.get());
    if (profileType == heif_color_profile_type_prof ||
        profileType == heif_color_profile_type_rICC) {
      std::vector<std::uint8_t>& profile = header.Colour.Profile;
      profile.resize(heif_->heif_image_handle_get_raw_color_profile_size(handle_.get()));
      if (!profile.empty() &&
          heif_->heif_image_handle_get_raw_color_profile(handle_.get(), profile.data()).code !=
              heif_error_Ok) {
        profile.clear();
        header.Colour.ProfileUnreadable = true;
      }
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (profileType == heif_color_profile_type_nclx &&
        heif_->heif_image_handle_get_nclx_color_profile(handle_.get(), &nclx).code ==
            heif_error_Ok) {
      header.Colour.Profile =
          NclxIccProfile({static_cast<std::uint16_t>(nclx->color_primaries),
                          static_cast<std::uint16_t>(nclx->transfer_characteristics)},
                         file_.Name());
      heif_->heif_nclx_color_profile_free(nclx);
    }
    return header;
  }

  void Decode(const DecodePlan& plan, RowSink& sink) override {
    const std::unique_ptr<heif_decoding_options, OptionsFree> options(
        heif_->heif_decoding_options_alloc(), OptionsFree{heif_});
    if (!options) throw EOutOfMemory();
    // Rotation, mirroring and cropping from the container are applied (libheif's default).
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    const heif_error error = heif_->heif_decode_image(handle_.get(), &rawImage, heif_colorspace_RGB,
                                                      heif_chroma_interleaved_RGBA, options.get());
    if (error.code != heif_error_Ok) throw Unreadable(error);
    const std::unique_ptr<heif_image, ImageFree> image(rawImage, ImageFree{heif_});
    const int width = plan.StoredWidth;
    const int height = plan.StoredHeight;
    if (heif_->heif_image_get_width(image.get(), heif_channel_interleaved) != width ||
        heif_->heif_image_get_height(image.get(), heif_channel_interleaved) != height)
      throw Exception(file_.Name() +
                      " cannot be read as HEIF: the decoded picture is not the size "
                      "the file gives");
    int stride = 0;
    const std::uint8_t* planes =
        heif_->heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (planes == nullptr) throw Exception(file_.Name() + " cannot be read as HEIF: no pixels");
    std::ptrdiff_t rowStride = 0;
    unsigned char* rows = sink.Rows(0, height, rowStride);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* source = planes + std::ptrdiff_t{stride} * y;
      auto* row = reinterpret_cast<std::uint32_t*>(rows + rowStride * y);
      for (int x = 0; x < width; ++x, source += 4) {
        const std::uint32_t alpha = source[3];
        row[x] = 0xFF000000u | OnWhite(source[0], alpha) << 16 | OnWhite(source[1], alpha) << 8 |
                 OnWhite(source[2], alpha);
      }
    }
    sink.Written(0, height);
  }

 private:
  Exception Unreadable(const heif_error& error) const {
    return Exception(
        file_.Name() + " cannot be read as HEIF: " +
        (error.message != nullptr && *error.message != '\0' ? error.message : "unknown error"));
  }

  PictureFile& file_;
  std::vector<std::uint8_t> data_;
  const Libheif* heif_ = nullptr;
  std::unique_ptr<heif_context, ContextFree> context_{nullptr, ContextFree{nullptr}};
  std::unique_ptr<heif_image_handle, HandleFree> handle_{nullptr, HandleFree{nullptr}};
};

}  // namespace

std::unique_ptr<PictureDecoder> MakeHeifDecoder(PictureFile& file) {
  return std::make_unique<HeifDecoder>(file);
}
