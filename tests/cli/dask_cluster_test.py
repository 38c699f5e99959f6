#!/usr/bin/env python3
"""The scale-out recipe run for real: a Dask cluster of two worker processes on loopback runs
`veldranescan-cli extract --warc --unique` over several WET parts as tasks, `merge` combines
their outputs, and the set must be that of one run over all the parts.

    dask_cluster_test.py PATH/TO/veldranescan-cli
"""
import gzip
import os
import subprocess
import sys
import tempfile


def wet_record(uri, text):
    body = text.encode("utf-8")
    head = (
        "WARC/1.0\r\nWARC-Type: conversion\r\nWARC-Target-URI: %s\r\n"
        "Content-Type: text/plain\r\nContent-Length: %d\r\n\r\n" % (uri, len(body))
    ).encode()
    return gzip.compress(head + body + b"\r\n\r\n")


def write_parts(folder, parts, records):
    """Parts of WET records, each record one gzip member; addresses repeat across parts."""
    paths, written = [], set()
    for p in range(parts):
        path = os.path.join(folder, "part-%02d.warc.wet.gz" % p)
        with open(path, "wb") as f:
            for r in range(records):
                n = p * records + r
                text = "联系我们：Kefu%d@Example.com，电话 12345\n广州旅行社 sales%d＃site%d.com.cn\nplain line\n" % (
                    n % 37, n % 101, n % 7)
                f.write(wet_record("http://example.org/%d" % n, text))
                written |= {b"kefu%d@example.com" % (n % 37), b"sales%d@site%d.com.cn" % (n % 101, n % 7)}
        paths.append(path)
    return paths, written


def extract(cli, part, out):
    """One task: the companion over one part, its output in a file of its own."""
    with open(out, "wb") as f:
        subprocess.run([cli, "extract", "--warc", "--unique", part], stdout=f, check=True)
    return out, os.getpid()


def addresses(path):
    with open(path, "rb") as f:
        return {line for line in f.read().split(b"\r\n") if line}


def main():
    cli = os.path.abspath(sys.argv[1])
    from dask.distributed import Client, LocalCluster

    with tempfile.TemporaryDirectory(prefix="veldrane-dask-") as folder:
        parts, written = write_parts(folder, parts=6, records=300)
        outs = [p + ".addr" for p in parts]
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address=None, local_directory=folder) as cluster, Client(cluster) as client:
            done = client.gather(client.map(extract, [cli] * len(parts), parts, outs, pure=False))
        assert all(pid != os.getpid() for _, pid in done), "a task ran outside the workers"
        merged = os.path.join(folder, "merged.txt")
        subprocess.run([cli, "merge", "-o", merged] + outs, check=True, stdout=subprocess.DEVNULL)
        one_run = os.path.join(folder, "one-run.txt")
        with open(one_run, "wb") as f:
            subprocess.run([cli, "extract", "--warc", "--unique"] + parts, stdout=f, check=True)
        with open(one_run, "rb") as f:
            expected = {line for line in f.read().split(b"\n") if line}
        got = addresses(merged)
        assert expected == written, "one run missed or added: %s" % sorted(expected ^ written)[:10]
        assert got == expected, "cluster and one run differ: %s" % sorted(got ^ expected)[:10]
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
