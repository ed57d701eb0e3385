#!/usr/bin/env python3
"""Writes a tiny Parakeet TDT model folder whose greedy decoding follows a plan.

usage: make_tdt_test_model.py PLAN.json OUT_DIR

PLAN.json:
  {"vocab": ["\u2581hello", ",", ..., "<blk>"],   # id = position; the last entry is the blank
   "steps": 12,                                   # encoder steps
   "durations": 5,                                # duration scores after the token scores (0: none)
   "plan": [[token, duration], [token, duration, {"tie_token": id, "tie_duration": d}], ...]}

The plan lists the decoder-joint runs in order. The encoder emits one-hot frames (frame t is e_t),
so the decoder-joint knows the step; the number of tokens emitted so far is carried in both
recurrent states (each run adds 1 to every state value, and the decoder must keep the states of
blank runs out), so it knows where in the plan it is. Its scores favour the planned token and
duration; a "targets" input other than the last emitted token makes the blank win instead.
Runs past the end of the plan score the blank with duration 1.
"""
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

MAX_SYMBOLS_PER_STEP = 10
HIGH = 10.0


def simulate(plan, steps, blank):
    """The decoder's walk over the plan: (t, emitted, last token) before each run."""
    t, emitted, symbols, last = 0, 0, 0, blank
    visits = []
    for entry in plan:
        token, duration = entry[0], entry[1]
        if t >= steps:
            raise SystemExit(f"plan runs past the last encoder step at {entry}")
        visits.append((t, emitted, last, entry))
        if token != blank:
            emitted += 1
            symbols += 1
            last = token
        if duration > 0:
            t += duration
            symbols = 0
        elif token == blank or symbols >= MAX_SYMBOLS_PER_STEP:
            t += 1
            symbols = 0
    return visits, emitted


def scores_for(vocab_size, durations, token, duration, opts):
    row = np.zeros(vocab_size + durations, dtype=np.float32)
    row[token] = HIGH
    if "tie_token" in opts:
        row[opts["tie_token"]] = HIGH
    if durations:
        row[vocab_size + duration] = HIGH
        if "tie_duration" in opts:
            row[vocab_size + opts["tie_duration"]] = HIGH
    return row


def const(name, array):
    return helper.make_node("Constant", [], [name], value=numpy_helper.from_array(np.asarray(array), name + "_value"))


def build_encoder(steps, path):
    eye = np.eye(steps, dtype=np.float32).reshape(1, steps, steps)
    nodes = [
        const("plan_frames", eye),
        helper.make_node("ReduceMean", ["audio_signal"], ["signal_mean"], keepdims=0),
        const("zero_f", np.array(0.0, dtype=np.float32)),
        helper.make_node("Mul", ["signal_mean", "zero_f"], ["no_signal"]),
        helper.make_node("Add", ["plan_frames", "no_signal"], ["outputs"]),
        const("zero_i", np.array([0], dtype=np.int64)),
        const("step_count", np.array([steps], dtype=np.int64)),
        helper.make_node("Mul", ["length", "zero_i"], ["no_length"]),
        helper.make_node("Add", ["no_length", "step_count"], ["encoded_lengths"]),
    ]
    graph = helper.make_graph(
        nodes, "tiny_encoder",
        [helper.make_tensor_value_info("audio_signal", TensorProto.FLOAT, [1, 128, "frames"]),
         helper.make_tensor_value_info("length", TensorProto.INT64, [1])],
        [helper.make_tensor_value_info("outputs", TensorProto.FLOAT, [1, steps, steps]),
         helper.make_tensor_value_info("encoded_lengths", TensorProto.INT64, [1])])
    save(graph, path)


def build_decoder(steps, vocab_size, durations, plan, path):
    blank = vocab_size - 1
    visits, emitted = simulate(plan, steps, blank)
    rows = emitted + 1
    width = vocab_size + durations
    default = scores_for(vocab_size, durations, blank, 1 if durations >= 2 else 0, {})
    table = np.tile(default, (steps, rows, 1))
    expected_last = np.full((steps, rows), -1.0, dtype=np.float32)
    for t, e, last, entry in visits:
        opts = entry[2] if len(entry) > 2 else {}
        table[t, e] = scores_for(vocab_size, durations, entry[0], entry[1], opts)
        expected_last[t, e] = last
    blank_hot = np.zeros(width, dtype=np.float32)
    blank_hot[blank] = 1.0

    nodes = [
        const("shape_frame", np.array([1, steps], dtype=np.int64)),
        helper.make_node("Reshape", ["encoder_outputs", "shape_frame"], ["onehot"]),
        const("table", table.reshape(steps, rows * width)),
        helper.make_node("MatMul", ["onehot", "table"], ["rows_flat"]),
        const("shape_rows", np.array([rows, width], dtype=np.int64)),
        helper.make_node("Reshape", ["rows_flat", "shape_rows"], ["rows"]),
        const("flat", np.array([-1], dtype=np.int64)),
        const("first", np.array(0, dtype=np.int64)),
        helper.make_node("Reshape", ["input_states_1", "flat"], ["s1_flat"]),
        helper.make_node("Reshape", ["input_states_2", "flat"], ["s2_flat"]),
        helper.make_node("Gather", ["s1_flat", "first"], ["s1_first"]),
        helper.make_node("Gather", ["s2_flat", "first"], ["s2_first"]),
        helper.make_node("Add", ["s1_first", "s2_first"], ["s_sum"]),
        const("half", np.array(0.5, dtype=np.float32)),
        helper.make_node("Mul", ["s_sum", "half"], ["emitted_f"]),
        helper.make_node("Cast", ["emitted_f"], ["emitted"], to=TensorProto.INT64),
        helper.make_node("Gather", ["rows", "emitted"], ["row"], axis=0),
        const("expected", expected_last),
        helper.make_node("MatMul", ["onehot", "expected"], ["expected_row2"]),
        helper.make_node("Reshape", ["expected_row2", "flat"], ["expected_row"]),
        helper.make_node("Gather", ["expected_row", "emitted"], ["expected_last"]),
        helper.make_node("Reshape", ["targets", "flat"], ["targets_flat"]),
        helper.make_node("Gather", ["targets_flat", "first"], ["target"]),
        helper.make_node("Cast", ["target"], ["target_f"], to=TensorProto.FLOAT),
        helper.make_node("Equal", ["expected_last", "target_f"], ["target_ok"]),
        helper.make_node("Not", ["target_ok"], ["target_wrong"]),
        helper.make_node("Cast", ["target_wrong"], ["target_wrong_f"], to=TensorProto.FLOAT),
        const("penalty", np.array(1000.0, dtype=np.float32)),
        helper.make_node("Mul", ["target_wrong_f", "penalty"], ["penalty_now"]),
        const("blank_hot", blank_hot),
        helper.make_node("Mul", ["blank_hot", "penalty_now"], ["penalty_vec"]),
        helper.make_node("Add", ["row", "penalty_vec"], ["scores"]),
        const("shape_out", np.array([1, 1, 1, width], dtype=np.int64)),
        helper.make_node("Reshape", ["scores", "shape_out"], ["outputs"]),
        const("one", np.array(1.0, dtype=np.float32)),
        helper.make_node("Add", ["input_states_1", "one"], ["output_states_1"]),
        helper.make_node("Add", ["input_states_2", "one"], ["output_states_2"]),
    ]
    graph = helper.make_graph(
        nodes, "tiny_decoder_joint",
        [helper.make_tensor_value_info("encoder_outputs", TensorProto.FLOAT, [1, steps, 1]),
         helper.make_tensor_value_info("targets", TensorProto.INT32, [1, 1]),
         helper.make_tensor_value_info("target_length", TensorProto.INT32, [1]),
         helper.make_tensor_value_info("input_states_1", TensorProto.FLOAT, [2, 1, 640]),
         helper.make_tensor_value_info("input_states_2", TensorProto.FLOAT, [2, 1, 640])],
        [helper.make_tensor_value_info("outputs", TensorProto.FLOAT, [1, 1, 1, width]),
         helper.make_tensor_value_info("output_states_1", TensorProto.FLOAT, [2, 1, 640]),
         helper.make_tensor_value_info("output_states_2", TensorProto.FLOAT, [2, 1, 640])])
    save(graph, path)


def save(graph, path):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, path)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        spec = json.load(f)
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    vocab = spec["vocab"]
    steps = spec["steps"]
    durations = spec.get("durations", 5)
    build_encoder(steps, os.path.join(out, spec.get("encoder_name", "encoder-model.int8.onnx")))
    build_decoder(steps, len(vocab), durations, spec["plan"],
                  os.path.join(out, spec.get("decoder_name", "decoder_joint-model.int8.onnx")))
    with open(os.path.join(out, "vocab.txt"), "w", encoding="utf-8", newline="\n") as f:
        for i, piece in enumerate(vocab):
            f.write(f"{piece} {i}\n")


if __name__ == "__main__":
    main()
