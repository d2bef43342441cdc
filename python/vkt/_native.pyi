from typing import Any

import numpy as np
from numpy.typing import ArrayLike, NDArray

def biot_savart_self_velocity(
    points: ArrayLike, tangents: ArrayLike, circulation: float
) -> NDArray[np.float64]: ...
def projection_directions(tries: int, seed: int) -> NDArray[np.float64]: ...
def filament_velocity(
    points: ArrayLike,
    counts: ArrayLike,
    circulation: ArrayLike,
    core_radius: float,
    core_model: float,
    threads: int = 0,
) -> NDArray[np.float64]: ...
def filament_diagnostics(
    points: ArrayLike,
    counts: ArrayLike,
    circulation: ArrayLike,
    core_radius: float,
    core_model: float,
    threads: int = 0,
) -> dict[str, Any]: ...
def filament_close_pairs(
    points: ArrayLike, counts: ArrayLike, circulation: ArrayLike, threshold: float, threads: int = 0
) -> tuple[NDArray[np.int64], NDArray[np.int64], NDArray[np.float64]]: ...
