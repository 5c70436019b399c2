"""A galaxy of planets on a Dask cluster: a grid of seeds and land shares.

Every planet is one task. A worker makes it with the geoweave module and
sends back only its statistics and a small thumbnail (an RGBA array), so
what crosses the network stays small however large the planets are. The
results come back in the grid's order and are the same bytes whichever
worker made which planet.

    python3 examples/galaxy_dask.py            # a local cluster of two worker processes
    python3 examples/galaxy_dask.py tcp://scheduler:8786   # a running cluster

On a real cluster every worker needs the module (the python3-geoweave and
libgeoweave1 packages, or build/python on its PYTHONPATH); then only the
address changes: Client("tcp://scheduler:8786") instead of the local
cluster, and the same code spreads the grid over all of its workers.
"""

import sys

from dask.distributed import Client, LocalCluster


def make_planet(seed, land, width=128, thumbnail_width=64):
    """One planet of the grid, on a worker: (seed, land, statistics, thumbnail)."""
    import geoweave

    planet = geoweave.generate(seed=seed, width=width, land=land, turns=6)
    return seed, land, planet.statistics, planet.map(projection="mollweide", width=thumbnail_width)


def make_galaxy(client, seeds, lands, **settings):
    """Every (seed, land) pair on the cluster; the results in the grid's order."""
    futures = [client.submit(make_planet, seed, land, pure=True, **settings) for seed in seeds for land in lands]
    return client.gather(futures)


def main(address=None):
    if address:
        client = Client(address)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
        client = Client(cluster)
    try:
        galaxy = make_galaxy(client, seeds=range(1, 7), lands=(20, 40))
        print("seed land  sea level  rivers  thumbnail")
        for seed, land, statistics, thumbnail in galaxy:
            print(
                f"{seed:4} {land:4}  {statistics['sea_level']:9.5f}  {statistics['river_segments']:6}"
                f"  {thumbnail.shape[1]}x{thumbnail.shape[0]}"
            )
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else None)
