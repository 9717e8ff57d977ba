"""Widens the recogniser's LSTM to more units per direction, or its convolutions to more channels, without
changing what it reads: the old units and channels keep their weights, the new ones start small, and every
weight that carries a new unit's or channel's output into an old one or into the class layer starts at zero,
so the grown model gives the same output until training moves it. Training then goes on from the grown
checkpoint with a fresh optimiser."""
import argparse
import math

import torch

import model


def small(shape, fan, generator):
    """Values drawn as the framework draws a fresh layer's weights: uniform within ±1/√fan (for an LSTM, fan is
    its units per direction; for a convolution, the inputs one output reads)."""
    bound = 1 / math.sqrt(fan)
    return (torch.rand(shape, generator=generator) * 2 - 1) * bound


def old_units(blocks, hidden, new_hidden):
    """Which places of `blocks` stacked groups of `new_hidden` (the four gates of a row-stacked tensor, or the
    two directions a layer's output holds) belong to the `hidden` units the model had before."""
    mask = torch.zeros(blocks * new_hidden, dtype=torch.bool)
    for b in range(blocks):
        mask[b * new_hidden: b * new_hidden + hidden] = True
    return mask


def grow_rows(old, hidden, new_hidden, generator):
    """A gate-stacked tensor [4 * hidden, ...] made [4 * new_hidden, ...]: each gate's old rows kept, small
    random rows for the new units."""
    out = small((4 * new_hidden,) + tuple(old.shape[1:]), new_hidden, generator)
    out[old_units(4, hidden, new_hidden)] = old
    return out


def spread_columns(weight, blocks, hidden, new_hidden, fill):
    """A weight's columns for `blocks` stacked outputs of `hidden` units moved to where the grown LSTM puts
    those units; the columns of the new units are taken from `fill`."""
    out = fill.clone()
    out[:, old_units(blocks, hidden, new_hidden)] = weight
    return out


def grow_state(state, new_hidden, seed=0):
    """The state of a recogniser with `new_hidden` LSTM units per direction that reads as `state` does."""
    hidden = model.hidden_size(state)
    if new_hidden < hidden:
        raise ValueError(f"the model has {hidden} units per direction; it can grow, not shrink to {new_hidden}")
    g = torch.Generator().manual_seed(seed)
    grown = dict(state)
    old_rows = old_units(4, hidden, new_hidden)
    for layer in (0, 1):
        for suffix in ("", "_reverse"):
            key = f"rnn.{{}}_l{layer}{suffix}"
            for bias in ("bias_ih", "bias_hh"):
                grown[key.format(bias)] = grow_rows(state[key.format(bias)], hidden, new_hidden, g)
            # the first layer reads the folded features, which do not grow; the second reads both
            # directions of the first, and every layer reads its own units through weight_hh
            for name, blocks in (("weight_ih", 2 if layer else 0), ("weight_hh", 1)):
                weight = grow_rows(state[key.format(name)], hidden, new_hidden, g)
                if blocks:
                    # new units hear the new units at random; old units do not hear them at all
                    fill = small((4 * new_hidden, blocks * new_hidden), new_hidden, g)
                    fill[old_rows] = 0
                    weight = spread_columns(weight, blocks, hidden, new_hidden, fill)
                grown[key.format(name)] = weight
    classify = state["classify.weight"]
    grown["classify.weight"] = spread_columns(classify, 2, hidden, new_hidden,
                                              torch.zeros(classify.shape[0], 2 * new_hidden))
    return grown


def widen_convs(state, widths, seed=0):
    """The state of a recogniser whose first four convolutions give `widths` output channels and that reads as
    `state` does. A new channel starts from small random weights and fresh batch statistics, and the old channels
    of the next convolution read it with weights of zero (its new ones, silent themselves, read it at random). The
    fifth convolution keeps its width: the fold reads its channels row by row."""
    old = model.conv_widths(state)
    if len(widths) != 4:
        raise ValueError(f"give the widths of the first four convolutions, not {len(widths)}")
    if any(new < was for new, was in zip(widths, old)):
        raise ValueError(f"the convolutions have {old[:4]} channels; they can grow, not shrink to {tuple(widths)}")
    g = torch.Generator().manual_seed(seed)
    grown = dict(state)
    for k, (was, new) in enumerate(zip(old, widths)):
        if new == was:
            continue
        layer, reader = model.CONV_LAYERS[k], model.CONV_LAYERS[k + 1]
        weight = grown[f"features.{layer}.weight"]   # [channels, inputs (already grown), 3, 3]
        fresh = small((new - was,) + tuple(weight.shape[1:]), weight[0].numel(), g)
        grown[f"features.{layer}.weight"] = torch.cat([weight, fresh])
        for name, fill in (("weight", 1.0), ("bias", 0.0), ("running_mean", 0.0), ("running_var", 1.0)):
            kept = grown[f"features.{layer + 1}.{name}"]
            grown[f"features.{layer + 1}.{name}"] = torch.cat([kept, torch.full((new - was,), fill)])
        read = grown[f"features.{reader}.weight"]
        silent = torch.zeros((read.shape[0], new - was) + tuple(read.shape[2:]))
        grown[f"features.{reader}.weight"] = torch.cat([read, silent], dim=1)
    return grown


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("checkpoint", help="the checkpoint to grow")
    ap.add_argument("out", help="where to write the grown checkpoint (a new run's last.pt)")
    ap.add_argument("--hidden", type=int, help="LSTM units per direction after growing")
    ap.add_argument("--conv-widths", type=int, nargs=4, metavar="W",
                    help="output channels of the first four convolutions after growing")
    args = ap.parse_args()
    if args.hidden is None and args.conv_widths is None:
        ap.error("give --hidden, --conv-widths or both")
    ck = torch.load(args.checkpoint, map_location="cpu")
    state = ck["model"]
    if args.hidden is not None:
        state = grow_state(state, args.hidden)
    if args.conv_widths is not None:
        state = widen_convs(state, args.conv_widths)
    torch.save(model.checkpoint_with(ck, state), args.out)
    print(f"grown from {model.hidden_size(ck['model'])} units per direction and convolutions of "
          f"{model.conv_widths(ck['model'])} channels to {model.hidden_size(state)} and {model.conv_widths(state)} "
          f"at step {ck['step']}")


if __name__ == "__main__":
    main()
