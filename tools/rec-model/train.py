"""Trains the recogniser on endless rendered lines; a checkpoint (weights, optimiser and schedule
state, step count) is written every few minutes and the run resumes from the newest one."""
import argparse
import datetime
import math
import os
import shutil
import time

# Passive waiting keeps the framework's worker threads from spinning when the machine is shared.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import torch

import charset
import data
import evaluate
import hard
import model
import render


def save(path, net, opt, step, lines, elapsed):
    tmp = path + ".tmp"
    torch.save({"model": net.state_dict(), "optimizer": opt.state_dict(), "step": step, "lines": lines,
                "elapsed": elapsed, "num_classes": charset.NUM_CLASSES, "held_out": render.HELD_OUT}, tmp)
    os.replace(tmp, path)


def clock(text):
    """Seconds since the epoch of a UTC time written as YYYY-MM-DDTHH:MM."""
    return datetime.datetime.fromisoformat(text).replace(tzinfo=datetime.timezone.utc).timestamp()


def lr_at(step, base, warmup, decay_from=None, decay_to=None, now=None):
    """Warm-up over the first steps; then, between two wall-clock times, a cosine fall to 5 % of the
    rate, so that a run with a deadline ends on small steps whatever its speed."""
    rate = base * min(1.0, (step + 1) / warmup)
    if decay_from is not None and now > decay_from:
        share = min(1.0, (now - decay_from) / max(decay_to - decay_from, 1.0))
        rate *= 0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * share))
    return rate


def family_weights(families, sarabun_share, added_share):
    """Weights for choosing a line's font: Sarabun in `sarabun_share` of the lines and the added families
    (`render.ADDED_FAMILIES`) together in `added_share`, every other font as often as each other; a share of 0
    leaves Sarabun one font among the others. None when all fonts weigh the same."""
    if sarabun_share <= 0 and added_share <= 0:
        return None
    added = [f for f in families if f in render.ADDED_FAMILIES]
    others = len(families) - len(added) - (1 if sarabun_share > 0 else 0)
    total = others / (1 - sarabun_share - added_share)
    weights = []
    for f in families:
        if f in render.ADDED_FAMILIES:
            weights.append(total * added_share / len(added))
        elif f == "Sarabun" and sarabun_share > 0:
            weights.append(total * sarabun_share)
        else:
            weights.append(1.0)
    return weights


def turned_copies(images, count, substeps):
    """The first `count` lines of a batch turned half a turn, each within its own width, with the padding
    after it as the engine pads; and the number of output steps that each one's text covers."""
    turned = torch.zeros_like(images[:count])
    steps = []
    for k in range(count):
        width = data.used_width(images[k])
        turned[k, :, :, :width] = images[k, :, :, :width].flip(-1).flip(-2)
        steps.append((width + 7) // 8 * substeps)
    return turned, steps


def unsure_loss(logits, steps):
    """Cross-entropy of each step against the even spread over all classes, over the steps that hold the
    line: it teaches the model to be unsure of text that lies upside down, so that the engine's confidence
    gives an upside-down page away."""
    spread = logits.logsumexp(2) - logits.mean(2)  # N, T
    parts = [spread[k, : max(1, min(s, spread.shape[1]))].mean() for k, s in enumerate(steps)]
    return torch.stack(parts).mean()


def step_entropy(log_probs):
    """Mean entropy of the class probabilities of each step. A model with several steps per column may spread a
    character over two steps, as CTC allows, and the engine, which scores a character by its first step, then
    reads it unsure; a small weight on this entropy keeps each step decided."""
    return -(log_probs.exp() * log_probs).sum(-1).mean()


def kept_reading_loss(log_probs, kept_log_probs, targets, target_lengths, spared_class):
    """How far the model's step probabilities (T, N, C) have moved from those of a kept model on the same lines:
    the Kullback-Leibler divergence summed over a line's steps and divided by its label count, as the CTC loss is,
    meaned over the lines whose labels hold no `spared_class`. The lines that hold it are the ones a round means
    to teach anew (a slash between two Thai titles) and are left to their labels; every other line is held to
    the kept model's reading, so that the round changes how the other lines are read as little as it can."""
    kl = (kept_log_probs.exp() * (kept_log_probs - log_probs)).sum(-1).sum(0)  # N
    per_line = kl / target_lengths.clamp(min=1)
    held = torch.tensor([spared_class not in labels for labels in hard.split_labels(targets, target_lengths)],
                        dtype=per_line.dtype)
    return (per_line * held).sum() / held.sum().clamp(min=1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True, help="folder for checkpoints and the log")
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--workers", type=int, default=3)
    ap.add_argument("--batch", type=int, default=32)
    ap.add_argument("--lr", type=float, default=1.5e-3)
    ap.add_argument("--warmup", type=int, default=100, help="steps over which the rate rises to --lr")
    ap.add_argument("--save-every", type=float, default=300, help="seconds between checkpoints")
    ap.add_argument("--eval-every", type=float, default=1800, help="seconds between evaluations")
    ap.add_argument("--eval-lines", type=int, default=300)
    ap.add_argument("--decay-from", help="UTC time YYYY-MM-DDTHH:MM at which the rate starts to fall")
    ap.add_argument("--decay-to", help="UTC time at which it reaches 5 %% of --lr")
    ap.add_argument("--max-steps", type=int, default=0)
    ap.add_argument("--stop-at", help="UTC time YYYY-MM-DDTHH:MM at which the run saves and ends")
    ap.add_argument("--seed", type=int, default=0)
    ap.add_argument("--focus-share", type=float, default=0.35,
                    help="share of lines that stress the costly confusions (textgen.focus_line)")
    ap.add_argument("--boxed-share", type=float, default=0.03, help="share of tax ids drawn in boxes")
    ap.add_argument("--sarabun-share", type=float, default=0.0,
                    help="share of lines set in Sarabun (0: as often as any other font)")
    ap.add_argument("--added-share", type=float, default=0.0,
                    help="share of lines set in the added families (render.ADDED_FAMILIES; 0: none)")
    ap.add_argument("--squeeze-share", type=float, default=0.0,
                    help="share of augmented lines narrowed to 50-90 %% of their width (few steps per character)")
    ap.add_argument("--tight-slash-share", type=float, default=0.0,
                    help="share of lines with a '/' that set it hard against its neighbours ('822/70')")
    ap.add_argument("--title-share", type=float, default=0.0,
                    help="share of the lines that are documents' titles joined by slashes (`textgen.title_line`)")
    ap.add_argument("--title-varied-share", type=float, default=0.0,
                    help="share of those titles' parts that are other Thai words (`textgen.title_word`)")
    ap.add_argument("--turned-lines", type=int, default=0,
                    help="lines of each batch also shown turned half a turn, to be read unsure")
    ap.add_argument("--turned-weight", type=float, default=0.1, help="weight of the unsure reading of those")
    ap.add_argument("--hard-lines", type=int, default=0,
                    help="lines of each batch shown again from the pool of those read worst (hard.HardLines)")
    ap.add_argument("--sharp-weight", type=float, default=0.0,
                    help="weight of the mean entropy of the steps' class probabilities (`step_entropy`)")
    ap.add_argument("--keep-from", help="a model whose readings the lines without a '/' are held to")
    ap.add_argument("--keep-weight", type=float, default=1.0, help="weight of that hold (`kept_reading_loss`)")
    args = ap.parse_args()

    decay_from = clock(args.decay_from) if args.decay_from else None
    decay_to = clock(args.decay_to) if args.decay_to else decay_from
    stop_at = clock(args.stop_at) if args.stop_at else None
    torch.set_num_threads(args.threads)
    os.makedirs(args.out, exist_ok=True)
    last = os.path.join(args.out, "last.pt")
    ck = torch.load(last, map_location="cpu") if os.path.exists(last) else None
    if ck is not None:
        net = model.from_state(ck["model"], charset.NUM_CLASSES)
    else:
        net = model.Recognizer(charset.NUM_CLASSES)
    opt = torch.optim.AdamW(net.parameters(), lr=args.lr, weight_decay=1e-4)
    step, lines, elapsed = 0, 0, 0.0
    if ck is not None:
        # a grown or averaged checkpoint (grow.py, average.py) holds no optimiser state
        if "optimizer" in ck:
            opt.load_state_dict(ck["optimizer"])
        step, lines, elapsed = ck["step"], ck["lines"], ck["elapsed"]
        print(f"resumed at step {step}, {lines} lines, {elapsed / 60:.1f} min", flush=True)

    kept = None
    if args.keep_from:
        kept_ck = torch.load(args.keep_from, map_location="cpu")
        kept = model.from_state(kept_ck["model"], charset.NUM_CLASSES).eval()
        for p in kept.parameters():
            p.requires_grad_(False)
        if kept.substeps != net.substeps:
            raise SystemExit(f"{args.keep_from} gives {kept.substeps} output steps per 8 columns and the model "
                             f"{net.substeps}: a run can be held only to a model of its own shape")
    slash_class = charset.encode("/")[0]

    families = render.training_families() + list(render.LATIN_FAMILIES)
    if args.added_share > 0:
        if not render.added_font_files():
            raise SystemExit(f"the added families are not in {render.ADDED_DIR}: run setup.sh")
        families += list(render.ADDED_FAMILIES)
    weights = family_weights(families, args.sarabun_share, args.added_share)
    # a fresh seed per resume so that a resumed run does not replay the same lines
    dataset = data.Lines(families, render.HELD_OUT, args.batch, seed=args.seed * 100003 + step,
                         focus_share=args.focus_share, boxed_share=args.boxed_share, family_weights=weights,
                         squeeze_share=args.squeeze_share, substeps=net.substeps,
                         tight_slash_share=args.tight_slash_share, title_share=args.title_share,
                         title_varied_share=args.title_varied_share)
    loader = torch.utils.data.DataLoader(dataset, batch_size=None, num_workers=args.workers,
                                         prefetch_factor=4, persistent_workers=True)
    ctc = torch.nn.CTCLoss(blank=0, zero_infinity=True, reduction="none")
    pool = hard.HardLines() if args.hard_lines else None
    net.train()
    t_save = t_eval = t_log = time.time()
    t_start = time.time() - elapsed
    run_loss, run_unsure, run_held, run_n = 0.0, 0.0, 0.0, 0
    for images, targets, target_lengths in loader:
        for g in opt.param_groups:
            g["lr"] = lr_at(step, args.lr, args.warmup, decay_from, decay_to, time.time())
        taken = pool.take(args.hard_lines, images.shape[-1]) if pool else []
        fresh = images.shape[0]
        images, targets, target_lengths = hard.join(images, targets, target_lengths, taken)
        n = images.shape[0]
        turned_n = min(args.turned_lines, n)
        if turned_n:
            turned, steps = turned_copies(images, turned_n, net.substeps)
            images = torch.cat([images, turned])
        logits = net(images)
        log_probs = logits[:n].log_softmax(2).permute(1, 0, 2)  # T, N, C
        t = log_probs.shape[0]
        input_lengths = torch.full((n,), t, dtype=torch.long)
        per_label = ctc(log_probs, targets, input_lengths, target_lengths) / target_lengths.clamp(min=1)
        loss = per_label.mean()
        if pool:
            pool.offer(per_label.tolist(), images[:n], hard.split_labels(targets, target_lengths),
                       [0] * fresh + [s + 1 for _, _, s in taken])
        sharp = args.sharp_weight * step_entropy(log_probs) if args.sharp_weight else torch.zeros(())
        if kept is not None:
            with torch.no_grad():
                kept_log_probs = kept(images[:n]).log_softmax(2).permute(1, 0, 2)
            held = args.keep_weight * kept_reading_loss(log_probs, kept_log_probs, targets, target_lengths,
                                                         slash_class)
        else:
            held = torch.zeros(())
        unsure = args.turned_weight * unsure_loss(logits[n:], steps) if turned_n else torch.zeros(())
        opt.zero_grad()
        (loss + unsure + sharp + held).backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), 5.0)
        opt.step()
        step += 1
        lines += n
        run_loss += loss.item()
        run_unsure += unsure.item()
        run_held += held.item()
        run_n += 1
        now = time.time()
        if now - t_log >= 60:
            el = now - t_start
            print(f"step {step} lines {lines} loss {run_loss / run_n:.4f} unsure {run_unsure / run_n:.3f} "
                  f"held {run_held / run_n:.4f} "
                  f"lr {opt.param_groups[0]['lr']:.2e} {el / 60:.1f} min {lines / max(el, 1):.1f} lines/s", flush=True)
            run_loss, run_unsure, run_held, run_n, t_log = 0.0, 0.0, 0.0, 0, now
        if now - t_save >= args.save_every:
            save(last, net, opt, step, lines, now - t_start)
            t_save = now
        if now - t_eval >= args.eval_every:
            net.eval()
            with torch.no_grad():
                figures = evaluate.quick(net, args.eval_lines)
            print(f"eval step {step}: " + " ".join(f"{k} {v:.4f}" for k, v in figures.items()), flush=True)
            save(last, net, opt, step, lines, time.time() - t_start)
            shutil.copyfile(last, os.path.join(args.out, f"step-{step}.pt"))
            net.train()
            t_eval = time.time()
        if args.max_steps and step >= args.max_steps:
            break
        if stop_at is not None and now >= stop_at:
            break
    save(last, net, opt, step, lines, time.time() - t_start)


if __name__ == "__main__":
    main()
