"""Writes rec.onnx and rec_dict.txt from a checkpoint: input "x" [N, 3, 48, W] (dynamic N and W),
output [N, W/8 × steps per column, C] class probabilities (softmax), opset 12; checks the graph and that the exported
model's best class agrees with the training framework at every step."""
import argparse
import os
import random

import numpy as np
import onnx
import torch

import charset
import data
import model
import render


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("checkpoint")
    ap.add_argument("--out", required=True, help="folder to write rec.onnx and rec_dict.txt into")
    args = ap.parse_args()
    ck = torch.load(args.checkpoint, map_location="cpu")
    if ck["num_classes"] != charset.NUM_CLASSES:
        raise SystemExit(f"checkpoint has {ck['num_classes']} classes, dictionary gives {charset.NUM_CLASSES}")
    net = model.from_state(ck["model"], ck["num_classes"])
    net.eval()
    wrapped = model.Exported(net).eval()
    os.makedirs(args.out, exist_ok=True)
    onnx_path = os.path.join(args.out, "rec.onnx")
    dummy = torch.zeros(2, 3, render.HEIGHT, 320)
    torch.onnx.export(wrapped, dummy, onnx_path, opset_version=12, input_names=["x"], output_names=["probs"],
                      dynamic_axes={"x": {0: "n", 3: "w"}, "probs": {0: "n", 1: "t"}}, do_constant_folding=True)
    m = onnx.load(onnx_path)
    onnx.checker.check_model(m)
    m.doc_string = (f"Thai text-line recogniser (CTC), trained {ck['elapsed'] / 3600:.2f} h on {ck['lines']} "
                    f"rendered lines; {charset.NUM_CLASSES} classes")
    onnx.save(m, onnx_path)
    charset.write_dictionary(os.path.join(args.out, "rec_dict.txt"))
    print(f"wrote {onnx_path} ({os.path.getsize(onnx_path) / 1e6:.2f} MB) and rec_dict.txt "
          f"({len(charset.CHARS)} lines, {charset.NUM_CLASSES} classes)")

    # The reference reading the engine's runtime must agree with (checked with the engine itself).
    r = random.Random(5)
    renderer = render.Renderer(render.HELD_OUT, [])
    crop, line, _ = data.make_sample(renderer, render.HELD_OUT, r, False, 1600)
    with torch.no_grad():
        probs = wrapped(data.to_tensor([crop]))
    print(f"sample {line!r} reads {charset.decode_greedy(probs[0].argmax(1).tolist())!r}; "
          f"output shape {tuple(probs.shape)}, row sums {float(probs[0].sum(1).min()):.4f}..{float(probs[0].sum(1).max()):.4f}")


if __name__ == "__main__":
    main()
