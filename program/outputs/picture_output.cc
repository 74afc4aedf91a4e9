/*
 * Turns a drawing into the bytes of an SVG or PNG picture, and checks the size and file name asked
 * for before that. SVG is written in the program itself; PNG is painted by a module loaded at run
 * time, which hands its bytes back piece by piece through a C-style callback. There are two ways
 * to a PNG: pictureBytes opens the module when called, while PngModuleLoad starts opening it on
 * construction and collects it in pngBytes. Both end in renderPng, so a module that failed to load
 * is reported there, not where it was opened.
 */
#include "program/outputs/picture_output.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#ifdef RIGMINT_PNG_MODULE_FILE
#include <future>
#endif
#include <new>
#include <system_error>

#include "program/host/invocation.h"
#include "program/platform/platform.h"
#include "program/preview/picture.h"
#include "program/preview/png_drawing.h"
#include "program/preview/svg_writer.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

namespace fs = std::filesystem;

// The dot stays: "a/B.PNG" gives ".png". The lambda takes unsigned char because std::tolower is
// undefined for negative char values.
std::string lowerExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Closes the module on every way out.
struct OpenModule {
  platform::ModuleHandle handle = nullptr;
  // One handle, one owner: a copy of this struct would unload the module a second time.
  ~OpenModule() { platform::unloadModule(handle); }
};

// The module's sink: no exception may cross back into it, so running out of memory stops it.
int appendPiece(void* context, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

// The picture painted by the module at `modulePath`, open as `handle` (nullptr: it could not be
// opened, for the reason `why`).
std::string renderPng(const preview::Drawing& drawing, const std::string& modulePath,
                      platform::ModuleHandle handle, const std::string& why) {
  if (handle == nullptr) {
    throw PictureError("can not load the PNG module " + modulePath + ": " + why);
  }
  const auto render =
      reinterpret_cast<RigmintPngRender>(platform::moduleSymbol(handle, RIGMINT_PNG_ENTRY));
  if (render == nullptr) {
    throw PictureError("the PNG module " + modulePath + " has no entry " + RIGMINT_PNG_ENTRY);
  }
  const preview::PngDrawing record(drawing);
  std::string bytes;
  // Zeroed, so that the message below still ends properly if the module fails without giving a
  // reason.
  char reason[512] = {};
  if (render(record.get(), appendPiece, &bytes, reason, sizeof reason) != 0) {
    throw PictureError("the PNG module " + modulePath + " failed: " + reason);
  }
  return bytes;
}

std::string pngBytes(const preview::Drawing& drawing, const std::string& modulePath) {
  std::string why;
  // Stays open until renderPng has returned. The bytes are in the program's own string by then, so
  // they outlive the module.
  const OpenModule module{platform::loadModule(modulePath, why)};
  return renderPng(drawing, modulePath, module.handle, why);
}

}  // namespace

PictureSize parsePictureSize(const std::string& option, const std::string& text) {
  const auto bad = [&](const std::string& why) {
    return UsageError("option '" + option + "': " + why + ", got '" + shown(text) + "'");
  };
  // Splits at the first x: "1200x960" gives "1200" and "960". "10x20x30" leaves "20x30", where
  // parsing stops at the second x and the size is refused.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) throw bad("expected WIDTHxHEIGHT in pixels, e.g. 1200x960");
  int sides[2] = {0, 0};
  const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
  for (int i = 0; i < 2; ++i) {
    const std::string& part = parts[i];
    const char* end = part.data() + part.size();
    const auto [stop, error] = std::from_chars(part.data(), end, sides[i]);
    // from_chars accepts a minus sign, so it is refused here as malformed rather than as out of
    // range.
    if (part.empty() || part[0] == '-' || error == std::errc::invalid_argument || stop != end) {
      throw bad("expected WIDTHxHEIGHT in whole pixels, e.g. 1200x960");
    }
    // A number too big for int, as in "99999999999x960", leaves its side at 0; the error code is
    // tested so that it gets the range message.
    if (error == std::errc::result_out_of_range || sides[i] < preview::kMinSide ||
        sides[i] > preview::kMaxSide) {
      throw bad("each side must be from " + std::to_string(preview::kMinSide) + " to " +
                std::to_string(preview::kMaxSide) + " pixels");
    }
  }
  return {sides[0], sides[1]};
}

bool buildHasPng() {
#ifdef RIGMINT_PNG_MODULE_FILE
  return true;
#else
  return false;
#endif
}

// Goes by the extension alone, so "-" is refused, and so is a file named just ".svg", which has no
// extension to std::filesystem.
PictureFormat pictureFormat(const std::string& path) {
  const std::string ext = lowerExtension(path);
  if (ext == ".svg") return PictureFormat::kSvg;
  if (ext == ".png") {
    if (!buildHasPng()) {
      throw UsageError("picture " + shown(path) +
                       ": this build of rigmint draws no PNG (it was built without cairo); "
                       "name an .svg picture");
    }
    return PictureFormat::kPng;
  }
  throw UsageError("picture " + shown(path) + ": the name must end in .png or .svg");
}

std::string pngModulePath(const std::string& executable) {
#ifdef RIGMINT_PNG_MODULE_FILE
  const fs::path here = fs::path(executable).parent_path();
  const fs::path candidates[] = {
      here / RIGMINT_PNG_MODULE_FILE,
      (here / RIGMINT_PNG_MODULE_DIR / RIGMINT_PNG_MODULE_FILE).lexically_normal()};
  std::error_code error;
  // The executable's own directory wins. A candidate that can not be examined counts as absent,
  // since the error code overload does not throw.
  for (const fs::path& candidate : candidates) {
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  throw PictureError("no PNG module found: looked for " + candidates[0].string() + " and " +
                     candidates[1].string());
#else
  (void)executable;
  throw PictureError("this build of rigmint draws no PNG");
#endif
}

std::string installedPngModule() {
  const std::string self = platform::executablePath("");
  if (self.empty()) throw PictureError("can not tell where rigmint is, to find its PNG module");
  return pngModulePath(self);
}

std::string pictureBytes(const preview::Drawing& drawing, PictureFormat format,
                         const std::function<std::string()>& locatePngModule) {
  // The module is located only for PNG, so an SVG needs none installed.
  if (format == PictureFormat::kSvg) return preview::svgDocument(drawing);
  return pngBytes(drawing, locatePngModule());
}

// Where the build has no PNG module, pictureFormat refuses a PNG before any of this is made;
// such builds (Windows) may also have no threads.
struct PngModuleLoad::State {
  struct Opened {
    std::string path;
    std::string why;
    OpenModule module;
  };
  // A failed load is kept in `why` for renderPng to tell, but an exception from `locate` leaves
  // here; run through the future, it comes out of get() in pngBytes.
  static std::shared_ptr<Opened> open(const std::function<std::string()>& locate) {
    auto opened = std::make_shared<Opened>();
    opened->path = locate();
    opened->module.handle = platform::loadModule(opened->path, opened->why);
    return opened;
  }

  std::function<std::string()> locate;
#ifdef RIGMINT_PNG_MODULE_FILE
  std::future<std::shared_ptr<Opened>> opened;
#endif
};

PngModuleLoad::PngModuleLoad(std::function<std::string()> locatePngModule)
    : state_(std::make_unique<State>()) {
  state_->locate = std::move(locatePngModule);
#ifdef RIGMINT_PNG_MODULE_FILE
  // Where no thread can be had, the module is opened when the picture is made.
  state_->opened = std::async(std::launch::async | std::launch::deferred,
                              [locate = state_->locate] { return State::open(locate); });
#endif
}

// Defined here, where State is complete. If the load is running on its own thread, destroying the
// future waits for it.
PngModuleLoad::~PngModuleLoad() = default;

std::string PngModuleLoad::pngBytes(const preview::Drawing& drawing) {
#ifdef RIGMINT_PNG_MODULE_FILE
  // get() empties the future, so with a PNG module built in, pngBytes can be called only once per
  // object. The local pointer keeps the module open while it paints.
  const std::shared_ptr<State::Opened> opened = state_->opened.get();
#else
  const std::shared_ptr<State::Opened> opened = State::open(state_->locate);
#endif
  return renderPng(drawing, opened->path, opened->module.handle, opened->why);
}

}  // namespace rigmint
