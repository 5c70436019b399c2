"""The Dask example on a local cluster of two worker processes."""

import os
import sys

import numpy as np
import pytest

distributed = pytest.importorskip("distributed")

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
import galaxy_dask  # noqa: E402

import geoweave  # noqa: E402

# Debian's tornado under Debian's distributed warns of its own event loop.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


def test_the_galaxy_on_two_workers_is_that_of_lone_runs():
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None
    ) as cluster, distributed.Client(cluster) as client:
        galaxy = galaxy_dask.make_galaxy(client, seeds=[3, 4, 5], lands=[20, 40], width=64)
        workers = {worker for worker in client.scheduler_info()["workers"]}
    assert len(workers) == 2
    assert [(seed, land) for seed, land, _, _ in galaxy] == [(s, l) for s in (3, 4, 5) for l in (20, 40)]
    for seed, land, statistics, thumbnail in galaxy:
        planet = geoweave.generate(seed=seed, width=64, land=land, turns=6)
        assert statistics == planet.statistics
        np.testing.assert_array_equal(thumbnail, planet.map(projection="mollweide", width=64))
