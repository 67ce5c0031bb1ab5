#!/usr/bin/env python3
"""Groups a `perf script` dump of the player by subsystem, so that a start or a frame profile
reads as "where the time goes" rather than as ten thousand symbols.

    perf record -F 499 --call-graph dwarf -o start.data -- build/release/player/globe ...
    perf script -F comm,pid,tid,ip,sym -i start.data | bench/user/group_profile.py

Each sample counts once, for the first group (in the order below) that any frame of its
stack belongs to; the GL driver's rasterizer threads are a group of their own. It prints the
groups of all threads, then those of the main thread alone (the thread whose id is the
process id), as shares of the samples.
"""
import collections
import re
import sys

# First match wins: the order puts what a frame calls (decode, upload) before what calls it.
GROUPS = [
    ("image decode (stb)", re.compile(r"Image::Decode|stbi_")),
    ("texture upload and mipmaps", re.compile(r"EnsureTexture|glTexImage|glGenerateMipmap|glTexSubImage")),
    ("shader compile and link (LLVM)", re.compile(r"Shader::|glCompileShader|glLinkProgram|llvm::|LLVM")),
    ("GL context and window", re.compile(r"GraphicsContext::|SDL_CreateWindow|SDL_GL_CreateContext")),
    ("scene and template load", re.compile(r"SceneLoader::|SceneManager::|engine::Instantiate")),
    ("content loading pipeline", re.compile(r"LoadingPipeline|MainManager|simdjson")),
    ("UI layout and text", re.compile(r"Canvas::|RectTransform::|Font::|TextMesh|FT_|Layout")),
    ("glow outline pass", re.compile(r"OutlineGlow|DrawOutline")),
    ("draw submission", re.compile(r"RenderPipeline::|GLDevice::")),
    ("swap and present", re.compile(r"SwapBuffers|SDL_GL_SwapWindow|XPutImage|xcb_")),
    ("scene update", re.compile(r"World::Run|Behaviour|Tween|Routine")),
    ("program loading (ld.so)", re.compile(r"_dl_|ld-linux")),
]


def main():
    all_threads = collections.Counter()
    main_thread = collections.Counter()
    total = main_total = 0
    comm, frames, is_main = None, [], False

    def flush():
        nonlocal total, main_total
        if comm is None:
            return
        if comm.startswith("llvmpipe"):
            group = "GL rasterizer threads (shaded pixels)"
        else:
            group = next((name for name, rx in GROUPS if any(rx.search(f) for f in frames)), "other")
        all_threads[group] += 1
        total += 1
        if is_main:
            main_thread[group] += 1
            main_total += 1

    for line in sys.stdin:
        if not line.strip():
            flush()
            comm, frames, is_main = None, [], False
        elif not line[0].isspace():
            comm, ids = line.split()[:2]
            pid, _, tid = ids.partition("/")
            is_main = pid == tid
        else:
            frames.append(line.strip())
    flush()
    for title, counts, n in (("all threads", all_threads, total), ("main thread", main_thread, main_total)):
        print(f"{title}: {n} samples")
        for name, c in counts.most_common():
            print(f"  {100.0 * c / max(n, 1):5.1f} %  {name}")


if __name__ == "__main__":
    main()
