"""Widens the recogniser's LSTM to more units per direction without changing what it reads: the old
units keep their weights, the new ones start small, and every weight that carries a new unit's output
into an old unit or into the class layer starts at zero, so the grown model gives the same output until
training moves it. Training then goes on from the grown checkpoint with a fresh optimiser."""
import argparse
import math

import torch

import model


def small(shape, new_hidden, generator):
    """Values drawn as the framework draws a fresh LSTM's weights."""
    bound = 1 / math.sqrt(new_hidden)
    return (torch.rand(shape, generator=generator) * 2 - 1) * bound


def grow_rows(old, hidden, new_hidden, generator):
    """A gate-stacked tensor [4 * hidden, ...] made [4 * new_hidden, ...]: each gate's old rows first,
    then small random rows for the new units."""
    gates = []
    for gate in old.split(hidden):
        gates.append(torch.cat([gate, small((new_hidden - hidden,) + tuple(gate.shape[1:]), new_hidden, generator)]))
    return torch.cat(gates)


def old_columns(blocks, hidden, new_hidden):
    """Which columns of a weight that reads `blocks` stacked outputs of the grown LSTM hear an old unit."""
    mask = torch.zeros(blocks * new_hidden, dtype=torch.bool)
    for b in range(blocks):
        mask[b * new_hidden: b * new_hidden + hidden] = True
    return mask


def spread_columns(weight, blocks, hidden, new_hidden):
    """A weight's columns for `blocks` stacked outputs of `hidden` units moved to where the grown LSTM
    puts those units; the columns of the new units are zero."""
    out = torch.zeros(weight.shape[0], blocks * new_hidden, dtype=weight.dtype)
    out[:, old_columns(blocks, hidden, new_hidden)] = weight
    return out


def new_rows(hidden, new_hidden):
    """Which rows of a gate-stacked tensor of the grown LSTM belong to new units."""
    mask = torch.zeros(4 * new_hidden, dtype=torch.bool)
    for gate in range(4):
        mask[gate * new_hidden + hidden: (gate + 1) * new_hidden] = True
    return mask


def grow_state(state, new_hidden, seed=0):
    """The state of a recogniser with `new_hidden` LSTM units per direction that reads as `state` does."""
    hidden = model.hidden_size(state)
    if new_hidden < hidden:
        raise ValueError(f"the model has {hidden} units per direction; it can grow, not shrink to {new_hidden}")
    g = torch.Generator().manual_seed(seed)
    grown = dict(state)
    fresh_rows = new_rows(hidden, new_hidden)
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
                    weight = spread_columns(weight, blocks, hidden, new_hidden)
                    fresh = fresh_rows[:, None] & ~old_columns(blocks, hidden, new_hidden)[None, :]
                    weight = torch.where(fresh, small(weight.shape, new_hidden, g), weight)
                grown[key.format(name)] = weight
    grown["classify.weight"] = spread_columns(state["classify.weight"], 2, hidden, new_hidden)
    return grown


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("checkpoint", help="the checkpoint to grow")
    ap.add_argument("out", help="where to write the grown checkpoint (a new run's last.pt)")
    ap.add_argument("--hidden", type=int, required=True, help="LSTM units per direction after growing")
    args = ap.parse_args()
    ck = torch.load(args.checkpoint, map_location="cpu")
    grown = {k: v for k, v in ck.items() if k != "optimizer"}
    grown["model"] = grow_state(ck["model"], args.hidden)
    torch.save(grown, args.out)
    print(f"grown from {model.hidden_size(ck['model'])} to {args.hidden} units per direction at step {ck['step']}")


if __name__ == "__main__":
    main()
