"""Averages the weights of checkpoints taken along one training run: the ends of rounds whose rate fell to its
floor, or the copies a run kept along the way. The mean has read better than any one of them: it keeps what
each got right that another lost. Integer buffers (the batch-norm counters) are taken from the last checkpoint."""
import argparse

import torch

import model


def average_states(states):
    """The elementwise mean of model states of one shape."""
    first = states[0]
    for state in states[1:]:
        if state.keys() != first.keys() or any(state[k].shape != first[k].shape for k in first):
            raise ValueError("the checkpoints hold models of different shapes; only one run's checkpoints average")
    return {k: (torch.stack([s[k].double() for s in states]).mean(0).to(first[k].dtype)
                if first[k].is_floating_point() else states[-1][k].clone())
            for k in first}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("checkpoints", nargs="+", help="two or more checkpoints of one run, the latest last")
    ap.add_argument("--out", required=True, help="where to write the averaged checkpoint (a new run's last.pt)")
    args = ap.parse_args()
    if len(args.checkpoints) < 2:
        ap.error("give at least two checkpoints")
    cks = [torch.load(path, map_location="cpu") for path in args.checkpoints]
    torch.save(model.checkpoint_with(cks[-1], average_states([ck["model"] for ck in cks])), args.out)
    steps = ", ".join(str(ck["step"]) for ck in cks)
    print(f"averaged steps {steps} ({model.hidden_size(cks[-1]['model'])} LSTM units per direction)")


if __name__ == "__main__":
    main()
