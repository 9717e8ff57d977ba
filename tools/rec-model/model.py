"""The CTC line recogniser: convolutions that halve the width three times (one feature column per 8
input columns) and fold the height away, then a two-layer bidirectional LSTM and a class layer that
may give several output steps per feature column: a tall box or a condensed font leaves a line fewer
than one column per character, and CTC needs a step for each character and for the blank that parts
two equal ones."""
import torch
from torch import nn


def conv(cin, cout, stride=1):
    return [nn.Conv2d(cin, cout, 3, stride=stride, padding=1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True)]


# Output channels of the five convolutions, and where each convolution sits in `features`.
CONV_WIDTHS = (16, 32, 64, 128, 128)
CONV_LAYERS = (0, 3, 7, 11, 14)


class Recognizer(nn.Module):
    def __init__(self, num_classes, hidden=128, substeps=1, widths=CONV_WIDTHS):
        super().__init__()
        self.substeps = substeps
        w1, w2, w3, w4, w5 = widths
        self.features = nn.Sequential(
            *conv(1, w1, stride=2),                      # 24 x W/2
            *conv(w1, w2), nn.MaxPool2d(2, 2),           # 12 x W/4
            *conv(w2, w3), nn.MaxPool2d(2, 2),           # 6 x W/8
            *conv(w3, w4), *conv(w4, w5), nn.MaxPool2d((2, 1), (2, 1)),  # 3 x W/8
        )
        self.fold = nn.Sequential(nn.Linear(w5 * 3, 256), nn.ReLU(inplace=True))
        self.rnn = nn.LSTM(256, hidden, num_layers=2, bidirectional=True, batch_first=True)
        self.classify = nn.Linear(2 * hidden, substeps * num_classes)

    def forward(self, x):
        """x: [N, 3, 48, W] holding the same grey value in every channel; gives logits [N, T * substeps, C],
        T = floor(ceil(W / 2) / 4) (W/8 when 8 divides W)."""
        x = x[:, :1]
        f = self.features(x)                       # N, w5, 3, T
        n, c, h, t = f.shape
        f = f.permute(0, 3, 1, 2).reshape(n, t, c * h)
        f = self.fold(f)
        f, _ = self.rnn(f)
        f = self.classify(f)                       # N, T, substeps * C
        return f.reshape(n, t * self.substeps, -1)


def hidden_size(state):
    """The width per direction of the LSTM that a saved state holds."""
    return state["rnn.weight_hh_l0"].shape[1]


def conv_widths(state):
    """The output channels of the five convolutions that a saved state holds."""
    return tuple(state[f"features.{i}.weight"].shape[0] for i in CONV_LAYERS)


def substeps_of(state, num_classes):
    """How many output steps per feature column a saved state gives."""
    return state["classify.weight"].shape[0] // num_classes


def from_state(state, num_classes):
    """The recogniser a saved state describes, whatever convolution and LSTM widths and steps per column it was
    trained with."""
    net = Recognizer(num_classes, hidden_size(state), substeps_of(state, num_classes), conv_widths(state))
    net.load_state_dict(state)
    return net


def checkpoint_with(ck, state):
    """Checkpoint `ck` with `state` as its model and no optimiser state: the optimiser's moments belong to the
    weights they were gathered on, so training from the new checkpoint starts a fresh optimiser."""
    out = {k: v for k, v in ck.items() if k != "optimizer"}
    out["model"] = state
    return out


class Exported(nn.Module):
    """The form the engine reads: class probabilities (softmax) per step."""

    def __init__(self, model):
        super().__init__()
        self.model = model

    def forward(self, x):
        return torch.softmax(self.model(x), dim=2)
