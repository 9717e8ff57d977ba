"""Runs an exported rec.onnx in the ONNX Runtime the engine ships (libonnxruntime.so.1, through its C
API) on rendered lines, and compares it with the training framework: output shape [N, W/8 × steps per column, C], rows
that sum to 1, the same best class at every step, and the time per 48x320 crop on one thread."""
import argparse
import ctypes as C
import random
import time

import numpy as np
import torch

import charset
import data
import model
import render

P = C.c_void_p


class Ort:
    def __init__(self, lib_path):
        self.lib = C.CDLL(lib_path)
        self.lib.OrtGetApiBase.restype = C.POINTER(P)
        base = self.lib.OrtGetApiBase()
        get_api = C.CFUNCTYPE(C.POINTER(P), C.c_uint32)(base[0])
        self.api = get_api(31)
        env = P()
        self.call(3, [C.c_int, C.c_char_p, C.POINTER(P)], 3, b"rec-check", C.byref(env))
        self.env = env

    def fn(self, slot, argtypes, restype=P):
        return C.CFUNCTYPE(restype, *argtypes)(self.api[slot])

    def call(self, slot, argtypes, *args):
        status = self.fn(slot, argtypes)(*args)
        if status:
            msg = self.fn(2, [P], C.c_char_p)(status)
            raise RuntimeError(msg.decode())

    def session(self, path, threads=1):
        opts = P()
        self.call(10, [C.POINTER(P)], C.byref(opts))
        self.call(24, [P, C.c_int], opts, threads)
        self.call(25, [P, C.c_int], opts, 1)
        s = P()
        self.call(7, [P, C.c_char_p, P, C.POINTER(P)], self.env, path.encode(), opts, C.byref(s))
        return s

    def run(self, session, x):
        x = np.ascontiguousarray(x, np.float32)
        mem = P()
        self.call(69, [C.c_int, C.c_int, C.POINTER(P)], 1, 0, C.byref(mem))
        shape = (C.c_int64 * 4)(*x.shape)
        value = P()
        self.call(49, [P, P, C.c_size_t, C.POINTER(C.c_int64), C.c_size_t, C.c_int, C.POINTER(P)],
                  mem, x.ctypes.data, x.nbytes, shape, 4, 1, C.byref(value))
        out = P()
        in_names = (C.c_char_p * 1)(b"x")
        out_names = (C.c_char_p * 1)(b"probs")
        ins = (P * 1)(value)
        self.call(9, [P, P, P, P, C.c_size_t, P, C.c_size_t, C.POINTER(P)],
                  session, None, in_names, ins, 1, out_names, 1, C.byref(out))
        info = P()
        self.call(65, [P, C.POINTER(P)], out, C.byref(info))
        n = C.c_size_t()
        self.call(61, [P, C.POINTER(C.c_size_t)], info, C.byref(n))
        dims = (C.c_int64 * n.value)()
        self.call(62, [P, C.POINTER(C.c_int64), C.c_size_t], info, dims, n.value)
        ptr = P()
        self.call(51, [P, C.POINTER(P)], out, C.byref(ptr))
        shape = tuple(dims)
        result = np.ctypeslib.as_array(C.cast(ptr, C.POINTER(C.c_float)), shape=shape).copy()
        self.fn(99, [P], None)(info)
        self.fn(96, [P], None)(out)
        self.fn(96, [P], None)(value)
        self.fn(94, [P], None)(mem)
        return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("checkpoint")
    ap.add_argument("onnx")
    ap.add_argument("--ort", required=True, help="path of libonnxruntime.so.1")
    ap.add_argument("--lines", type=int, default=20)
    args = ap.parse_args()
    torch.set_num_threads(1)
    ck = torch.load(args.checkpoint, map_location="cpu")
    net = model.from_state(ck["model"], ck["num_classes"])
    wrapped = model.Exported(net).eval()
    ort = Ort(args.ort)
    session = ort.session(args.onnx)
    r = random.Random(7)
    renderer = render.Renderer(render.HELD_OUT, [])
    agree = steps = 0
    max_diff = 0.0
    for _ in range(args.lines):
        crop, line, _ = data.make_sample(renderer, render.HELD_OUT, r, r.random() < 0.5, 1600)
        x = data.to_tensor([crop, crop[:, : max(16, crop.shape[1] // 2)]])
        got = ort.run(session, x.numpy())
        with torch.no_grad():
            want = wrapped(x).numpy()
        # one feature column per 8 input columns (ceil(W / 2) after the strided first layer, then two
        # halvings), each giving the model's steps per column
        if got.shape != want.shape or got.shape[1] != (x.shape[3] + 1) // 2 // 4 * net.substeps:
            raise SystemExit(f"shape {got.shape}, framework {want.shape}, input width {x.shape[3]}")
        agree += int((got.argmax(2) == want.argmax(2)).sum())
        steps += got.shape[0] * got.shape[1]
        max_diff = max(max_diff, float(np.abs(got - want).max()))
    sums = got.sum(2)
    x = np.zeros((1, 3, 48, 320), np.float32)
    ort.run(session, x)
    t = time.perf_counter()
    for _ in range(50):
        ort.run(session, x)
    ms = (time.perf_counter() - t) / 50 * 1000
    print(f"best class agrees at {agree}/{steps} steps; largest difference {max_diff:.2e}; "
          f"row sums {sums.min():.5f}..{sums.max():.5f}; {ms:.2f} ms per 48x320 crop on one thread")


if __name__ == "__main__":
    main()
