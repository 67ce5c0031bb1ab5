#include "engine/render/Shader.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/render/RenderDevice.h"

namespace engine {
namespace {
// Where the engine's shaders are read from, and the ones read so far.
struct ShaderCache {
    std::string folder;
    // The transparent comparison lets Find() look up a string_view without building a string.
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders;
    // Lets the shaders go when the engine's GPU caches are emptied before the device ends. The
    // callback captures this, so the cache must stay at one address.
    GpuCacheEntry gpu{[this] { shaders.clear(); }};
};

ShaderCache& State() {
    return Engine::Current().Service<ShaderCache>();
}
std::map<std::string, std::shared_ptr<Shader>, std::less<>>& Cache() {
    return State().shaders;
}

// Strips the carriage return as well, so files with Windows line endings give the same values.
std::string Trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return std::string(s.substr(a, b - a + 1));
}

// Accepts a queue name or a plain decimal number. Trailing characters are refused, and so is a
// name with an offset: "Geometry+1" is neither in the table nor a number.
bool ParseQueue(const std::string& v, int& out) {
    static const std::map<std::string, int> named = {{"Background", RenderQueue::Background},
                                                     {"Geometry", RenderQueue::Geometry},
                                                     {"AlphaTest", RenderQueue::AlphaTest},
                                                     {"Transparent", RenderQueue::Transparent},
                                                     {"Overlay", RenderQueue::Overlay}};
    if (auto it = named.find(v); it != named.end()) {
        out = it->second;
        return true;
    }
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (end == v.c_str() || *end) return false;
    out = int(n);
    return true;
}

bool ParseVector(const std::string& v, Vector4& out) {
    std::string s = v;
    // Brackets and commas become spaces, so "(1, 0.5, 0)" and "1 0.5 0" read alike.
    for (char& c : s)
        if (c == '(' || c == ')' || c == ',') c = ' ';
    std::istringstream in(s);
    float f[4] = {0, 0, 0, 0};
    int n = 0;
    while (n < 4 && in >> f[n]) ++n;
    // One number is enough and the missing ones stay 0: "0.5" gives (0.5, 0, 0, 0).
    if (n == 0) return false;
    out = Vector4(f[0], f[1], f[2], f[3]);
    return true;
}
}  // namespace

// The cache is keyed by name alone, so entries from the old folder must go or Find() would keep
// returning them.
void Shader::SetFolder(std::string folder) {
    State().folder = std::move(folder);
    ClearCache();
}

const std::string& Shader::Folder() {
    // The packaged folder is looked up on first use, and an empty string marks it as not set yet.
    if (State().folder.empty()) State().folder = Paths::Packaged("shaders").string();
    return State().folder;
}

// Also forgets the names that failed, so they are tried again. Shaders held elsewhere live on, and
// a later Find() makes a separate object for the same name.
void Shader::ClearCache() {
    Cache().clear();
}

Shader::~Shader() {
    // Hands the program back to the device, which frees it later than this call.
    ReleaseGpuSlot(GpuKind::Program, gpu);
}

// On failure returns null with the reason in error; on success error is left as it was. The text
// must already have its includes expanded, so the line numbers in messages count lines of the
// expanded text.
std::shared_ptr<Shader> Shader::FromSource(std::string name, std::string_view source, std::string& error) {
    auto sh = std::shared_ptr<Shader>(new Shader());
    sh->_name = std::move(name);
    std::string body;
    body.reserve(source.size());
    std::istringstream in{std::string(source)};
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::string t = Trim(line);
        if (t.rfind("#pragma", 0) == 0) {
            std::istringstream p(t.substr(7));
            std::string key, value;
            p >> key;
            std::getline(p, value);
            value = Trim(value);
            auto bad = [&](const char* what) {
                error = sh->_name + " line " + std::to_string(lineNo) + ": " + what + " \"" + value + "\"";
                return nullptr;
            };
            RenderState& st = sh->_state;
            if (key == "queue") {
                if (!ParseQueue(value, st.queue)) return bad("bad queue");
            } else if (key == "blend") {
                static const std::map<std::string, BlendMode> m = {{"Off", BlendMode::Opaque},
                                                                   {"Alpha", BlendMode::Alpha},
                                                                   {"Additive", BlendMode::Additive},
                                                                   {"Premultiplied", BlendMode::Premultiplied},
                                                                   {"Multiply", BlendMode::Multiply}};
                auto it = m.find(value);
                if (it == m.end()) return bad("bad blend");
                st.blend = it->second;
            } else if (key == "zwrite") {
                // Checked before use, because the comparison below would read a misspelt value as
                // Off.
                if (value != "On" && value != "Off") return bad("bad zwrite");
                st.zWrite = value == "On";
            } else if (key == "ztest") {
                static const std::map<std::string, CompareFunction> m = {
                    {"Less", CompareFunction::Less},           {"LEqual", CompareFunction::LessEqual},
                    {"Always", CompareFunction::Always},       {"Equal", CompareFunction::Equal},
                    {"GEqual", CompareFunction::GreaterEqual}, {"Greater", CompareFunction::Greater}};
                auto it = m.find(value);
                if (it == m.end()) return bad("bad ztest");
                st.zTest = it->second;
            } else if (key == "cull") {
                static const std::map<std::string, CullMode> m = {
                    {"Back", CullMode::Back}, {"Front", CullMode::Front}, {"Off", CullMode::Off}};
                auto it = m.find(value);
                if (it == m.end()) return bad("bad cull");
                st.cull = it->second;
            } else if (key == "property") {
                std::istringstream pv(value);
                ShaderPropertyDefault d;
                std::string rest;
                // The first word is the name and everything after it the default, so a vector may
                // contain spaces.
                pv >> d.name;
                std::getline(pv, rest);
                rest = Trim(rest);
                if (d.name.empty() || rest.empty()) return bad("bad property");
                static const std::map<std::string, DefaultTexture> tex = {{"white", DefaultTexture::White},
                                                                          {"black", DefaultTexture::Black},
                                                                          {"gray", DefaultTexture::Gray},
                                                                          {"bump", DefaultTexture::Bump},
                                                                          {"clear", DefaultTexture::Clear}};
                // Texture names are tried first and anything else must read as numbers: "_MainTex
                // white" is a texture default, "_Color (1, 1, 1, 1)" a vector.
                if (auto it = tex.find(rest); it != tex.end()) {
                    d.isTexture = true;
                    d.texture = it->second;
                } else if (!ParseVector(rest, d.value)) {
                    return bad("bad property value");
                }
                sh->_defaults.push_back(std::move(d));
            }
            // Other pragmas are left for the GLSL compiler (which ignores what it does not know).
            body += "\n";
            continue;
        }
        body += line;
        body += "\n";
    }
    // Both stages are compiled from the same body and differ only in the macro defined above it,
    // so each needs its section. The search is for this exact text; another way of writing the
    // condition is not recognised.
    if (body.find("#ifdef VERTEX") == std::string::npos || body.find("#ifdef FRAGMENT") == std::string::npos) {
        error = sh->_name + ": needs both \"#ifdef VERTEX\" and \"#ifdef FRAGMENT\" sections";
        return nullptr;
    }
    // GLSL wants the version before anything else, so it is added here and shader files must not
    // carry their own.
    const char* head = "#version 300 es\n";
    // The line directive restarts the numbering after the added header, so compiler messages count
    // from the start of the body.
    sh->_vertex = std::string(head) + "#define VERTEX 1\nprecision highp float;\n#line 1\n" + body;
    // GLSL ES gives fragment shaders no default float precision, and sampler2D defaults to lowp,
    // so both are set here.
    sh->_fragment = std::string(head) +
                    "#define FRAGMENT 1\nprecision highp float;\nprecision mediump sampler2D;\n#line 1\n" + body;
    return sh;
}

namespace {
// Shader files share their common stages through lines of the form
//   #include "Common/ColorVertex.glsl"
// naming a file of the shader folder; the line is replaced by that file.
bool ExpandIncludes(const std::string& text, std::string& out, std::string& error, int depth) {
    // The shader itself is depth 0 and includes may go four levels down. This also ends a file
    // that includes itself.
    if (depth > 4) {
        error = "includes nest too deep";
        return false;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.rfind("#include", 0) != 0) {
            out += line;
            out += "\n";
            continue;
        }
        // With a single quote mark both searches find the same position, so the name stays empty
        // and the line is refused below.
        size_t a = t.find('"'), b = t.rfind('"');
        std::string file = a != std::string::npos && b > a ? t.substr(a + 1, b - a - 1) : std::string();
        // Names are relative to the shader folder, not to the including file, and may not climb
        // out of it.
        if (file.empty() || file.find("..") != std::string::npos || file[0] == '/') {
            error = "bad include \"" + t + "\"";
            return false;
        }
        std::ifstream inc(Shader::Folder() + "/" + file, std::ios::binary);
        if (!inc) {
            error = "include \"" + file + "\" not found";
            return false;
        }
        std::ostringstream ss;
        ss << inc.rdbuf();
        // The nested text goes straight into the same output, in place of the include line. After
        // a failure the output holds only part of the text and must not be used.
        if (!ExpandIncludes(ss.str(), out, error, depth + 1)) return false;
    }
    return true;
}
}  // namespace

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    auto& cache = Cache();
    // A cached null is returned as well, so callers must expect null on each call for a shader
    // that failed.
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    // The name may contain folders: "Sprites/Default" reads Sprites/Default.glsl under the shader
    // folder.
    std::string path = Folder() + "/" + std::string(name) + ".glsl";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("shader \"" + std::string(name) + "\" not found (" + path + ")");
        cache.emplace(std::string(name), nullptr);  // logged once
        return nullptr;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string err, source;
    std::shared_ptr<Shader> sh;
    // Both steps write their reason to the same string, and the parser runs only on fully expanded
    // text.
    if (ExpandIncludes(ss.str(), source, err, 0)) sh = FromSource(std::string(name), source, err);
    if (!sh) Log::Error("shader \"" + std::string(name) + "\" not usable: " + err);
    cache.emplace(std::string(name), sh);
    return sh;
}

int Shader::WarmUp(std::span<const std::string_view> names) {
    RenderDevice* device = RenderDevice::Current();
    int ready = 0;
    for (std::string_view name : names) {
        std::shared_ptr<Shader> sh = Find(name);
        // Without a device, a shader that loads and parses counts as ready.
        if (sh && (!device || device->Prepare(*sh))) ++ready;
    }
    return ready;
}

int Shader::WarmUp(std::span<const ProgramVariant> variants) {
    RenderDevice* device = RenderDevice::Current();
    int drawn = 0;
    for (const ProgramVariant& v : variants) {
        std::shared_ptr<Shader> sh = Find(v.shader);
        // Unlike the overload for names, this counts nothing without a device, though Find() still
        // loads and caches the shaders.
        if (sh && device && device->Warm(*sh, v)) ++drawn;
    }
    return drawn;
}

// Returns how many variants were handed over, or 0 when there is no device, nothing loaded or the
// device declined. It is not a count of finished programs.
int Shader::WarmUpInBackground(std::span<const ProgramVariant> variants) {
    RenderDevice* device = RenderDevice::Current();
    if (!device) return 0;
    // Read here; built by the workers from the same sources, and here at the first draw (or a
    // WarmUp of the names) without waiting for them.
    std::vector<WarmItem> items;
    for (const ProgramVariant& v : variants)
        if (std::shared_ptr<Shader> sh = Find(v.shader)) items.push_back({sh, v});
    // Counted before the list is moved into the device, since its size cannot be relied on
    // afterwards.
    const int queued = int(items.size());
    return queued > 0 && device->WarmInBackground(std::move(items)) ? queued : 0;
}

// Null when the shader declares no such property. If a name is declared twice the first one wins.
// The pointer refers into the shader and must not outlive it.
const ShaderPropertyDefault* Shader::FindDefault(std::string_view property) const {
    for (auto& d : _defaults)
        if (d.name == property) return &d;
    return nullptr;
}

}  // namespace engine
