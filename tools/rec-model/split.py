"""Gives the recogniser more output steps per feature column without changing what it reads: the class
layer is copied once for each new step, so every column's winning class is given on each of its steps;
CTC folds such repeats back into one character, and a blank between two equal characters stays between
them. Training then goes on from the split checkpoint with a fresh optimiser and learns to use the steps."""
import argparse

import torch

import model


def split_state(state, num_classes, substeps):
    """The state of a recogniser with `substeps` output steps per feature column that reads as `state` does."""
    have = model.substeps_of(state, num_classes)
    if have != 1:
        raise ValueError(f"the model already gives {have} steps per column; split one that gives 1")
    if substeps < 1:
        raise ValueError(f"steps per column must be at least 1, not {substeps}")
    split = dict(state)
    split["classify.weight"] = state["classify.weight"].repeat(substeps, 1)
    split["classify.bias"] = state["classify.bias"].repeat(substeps)
    return split


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("checkpoint", help="the checkpoint to split")
    ap.add_argument("out", help="where to write the split checkpoint (a new run's last.pt)")
    ap.add_argument("--substeps", type=int, default=2, help="output steps per feature column after splitting")
    args = ap.parse_args()
    ck = torch.load(args.checkpoint, map_location="cpu")
    torch.save(model.checkpoint_with(ck, split_state(ck["model"], ck["num_classes"], args.substeps)), args.out)
    print(f"split to {args.substeps} steps per column at step {ck['step']}")


if __name__ == "__main__":
    main()
